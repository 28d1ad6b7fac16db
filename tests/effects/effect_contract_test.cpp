#include <gtest/gtest.h>
#include "test_host.h"
TEST(Smoke, Loads)
{
    test::PluginLibrary lib(KS_PLUGIN_KSTREMOLO);
    ASSERT_TRUE(lib.loaded());
    test::Instance fx(lib);
    ASSERT_NE(fx.get(), nullptr);
    EXPECT_EQ(fx.dispatch(effIdentify), kEffectIdentify);
    EXPECT_EQ(fx.display(0), "4.00");
}
