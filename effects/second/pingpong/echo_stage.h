// EchoStage: one channel's long echo, a DelayLine whose loop holds a one-pole response filter
// (respState = respCoef * respState + input) scaled back to unity gain by respGain.
#pragma once

#include <cstdint>

#include "anti_denormal.h"
#include "delay_line.h"
#include "gain_compensation.h"

struct EchoStage {
    // Once per processing call: the echo delay in samples (limited to the line), the feedback and
    // the response filter's coefficient and compensating gain.
    void prepare(std::int32_t delay, float feedbackAmount, float response)
    {
        line.readPos = line.readPosition(line.writePos, line.readPos, delay);
        feedback = feedbackAmount;
        respCoef = response;
        respGain = static_cast<float>(gainCompensation(response));
    }

    DelayLine line;
    float feedback = 0.0F;
    float respCoef = 0.0F;
    float respState = static_cast<float>(antiDenormal);
    float respGain = 1.0F;
};
