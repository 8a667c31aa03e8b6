ardour { ["type"] = "dsp", name = "Tambrell Test Tap", category = "Utility", license = "MIT",
	author = "Tambrell", description = [[Keeps what passes it while the transport rolls from the start, so a session script can read back what the track played without Ardour's export]] }

function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end

-- Shared memory, in 32-bit words: a header the session script reads and writes
-- atomically, then each channel's samples one after the other.
--   [0] frames wanted (set by the session script while the transport stands)
--   [1] frames kept so far, always a run from transport position 0
--   [2] set when the transport skipped or went back: what was kept is not one run
--   [3] room, in frames per channel
--   [4] frames that passed, rolling or not (wraps around), so the session
--       script can let the engine run for a while in audio time, not its own
local HEAD = 8
local SECONDS_OF_ROOM = 16
local room = 0

function dsp_init (rate)
	room = SECONDS_OF_ROOM * rate
	local shm = self:shmem ()
	shm:allocate (HEAD + 2 * room)
	shm:clear ()
	shm:atomic_set_int (3, room)
end

function dsp_run (ins, outs, n_samples)
	for c = 1, #outs do
		if ins[c] ~= outs[c] then ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples) end
	end
	local shm = self:shmem ()
	shm:atomic_set_int (4, (shm:atomic_get_int (4) + n_samples) % 0x40000000)
	if not Session:transport_rolling () then return end
	local want = math.min (shm:atomic_get_int (0), room)
	local kept = shm:atomic_get_int (1)
	if kept >= want then return end
	local pos = Session:transport_sample ()
	if pos ~= kept then
		shm:atomic_set_int (2, 1)
		return
	end
	local n = math.min (n_samples, want - kept)
	for c = 1, 2 do
		ARDOUR.DSP.copy_vector (shm:to_float (HEAD + (c - 1) * room + kept), outs[c], n)
	end
	shm:atomic_set_int (1, kept + n)
end
