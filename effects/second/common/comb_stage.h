// CombStage: a feedback comb on a DelayLine, v = x + coef * (the sample written delay samples
// earlier), with gain = gainCompensation(coef) for the owner to scale v back to unity gain.
#pragma once

#include <cstdint>

#include "delay_line.h"
#include "gain_compensation.h"

struct CombStage {
    // Once per processing call, before any sample: puts the read cursor delay samples behind the
    // write cursor (limited to the line) and stores the coefficient and its compensating gain.
    void prepare(std::int32_t delay, float c)
    {
        line.readPos = line.readPosition(line.writePos, line.readPos, delay);
        coef = c;
        gain = static_cast<float>(gainCompensation(c));
    }

    // One sample: v = x + coef * (sample at the read cursor), stored at the write cursor; both
    // cursors advance by one and wrap at the end of the line.
    double step(double x)
    {
        const double v = x + static_cast<double>(coef) * *line.readPos;
        *line.writePos = static_cast<float>(v);
        if (++line.writePos == line.end) {
            line.writePos = line.begin;
        }
        if (++line.readPos == line.end) {
            line.readPos = line.begin;
        }
        return v;
    }

    // The same for a run of n samples that ends before either cursor reaches the end of the line
    // (second::chunkLength) and is no longer than second::feedbackSpan, so every sample it reads was
    // written before the run: the whole run is read first, then stored. The cursors are left where
    // they are; second::advanceCursors moves them on.
    void stepRun(const double* x, double* v, std::int32_t n) const
    {
        const float* read = line.readPos;
        const double c = coef;
        for (std::int32_t i = 0; i < n; ++i) {
            v[i] = x[i] + c * read[i];
        }
        float* write = line.writePos;
        for (std::int32_t i = 0; i < n; ++i) {
            write[i] = static_cast<float>(v[i]);
        }
    }

    // A stage that fuses the comb step into a longer loop reads the run's delayed samples from here
    // (after prepare) and stores its results with storeRun once the whole run has been read.
    const float* delayed() const { return line.readPos; }
    void storeRun(const float* v, std::int32_t n) const
    {
        float* write = line.writePos;
        for (std::int32_t i = 0; i < n; ++i) {
            write[i] = v[i];
        }
    }

    DelayLine line;
    float coef = 0.0F;
    float gain = 1.0F;
};
