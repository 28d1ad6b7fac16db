ardour {
	["type"]    = "dsp",
	name        = "KS Test Signal",
	category    = "Utility",
	license     = "MIT",
	author      = "Quorvex tests",
	description = [[A stereo test signal that depends only on the transport position, silent for its
first quarter second (so that the cycles a session runs before an export starts stay silent too)]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

local rate = 48000

function dsp_init (r)
	rate = r
end

-- Two sines and a bright partial per channel, different on the two channels, with a swell.
local function value (channel, n)
	if n < rate / 4 then
		return 0
	end
	local t = n / rate
	local swell = 0.6 + 0.4 * math.sin (2 * math.pi * 0.7 * t)
	if channel == 1 then
		return swell * (0.3 * math.sin (2 * math.pi * 220 * t) + 0.15 * math.sin (2 * math.pi * 3311 * t))
	end
	return swell * (0.25 * math.sin (2 * math.pi * 330 * t + 1) + 0.1 * math.sin (2 * math.pi * 5003 * t))
end

-- Written straight into the output buffers: no table is made per cycle on the audio thread.
function dsp_run (ins, outs, n_samples)
	local pos = Session:transport_sample ()
	for c = 1, 2 do
		local out = outs[c]:array ()
		for s = 1, n_samples do
			out[s] = value (c, pos + s - 1)
		end
	end
end
