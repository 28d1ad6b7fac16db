// Identifiers of the adapter's bitmap and dialog resources (plexwrap.rc uses the same numbers).
#pragma once

namespace plex {

constexpr int kRowBitmapId = 157;          // row background, 240 x 20
constexpr int kSelectedRowBitmapId = 158;  // background of the row being dragged, 240 x 20
constexpr int kBarBitmapId = 159;          // value bar, 200 x 6
constexpr int kProgramNameDialogId = 163;  // the rename dialog
constexpr int kStripBitmapId = 171;        // strip background, 450 x 26
constexpr int kProgramNameEditId = 1002;   // the rename dialog's edit control

}  // namespace plex
