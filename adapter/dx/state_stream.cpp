#include "state_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "stored_values.h"

namespace plex::state {

namespace {

constexpr std::int32_t kParameterFormFixed = 28;  // size, flag, P, N, current program, two reserved
constexpr std::int32_t kChunkFormFixed = 24;      // size, flag, L, current program, two reserved
constexpr std::size_t kChunkPiece = 64 * 1024;
constexpr std::size_t kValuesPerPiece = 256;

bool WriteWord(ByteWriter& out, std::uint32_t value)
{
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 24)};
    return out.Write(bytes, sizeof bytes);
}

bool WriteInt(ByteWriter& out, std::int32_t value)
{
    return WriteWord(out, static_cast<std::uint32_t>(value));
}

bool WriteFloat(ByteWriter& out, float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return WriteWord(out, bits);
}

std::uint32_t WordAt(const std::uint8_t* bytes)
{
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

bool ReadExactly(ByteReader& in, void* data, std::size_t size)
{
    return size == 0 || in.Read(data, size) == size;
}

// A word the stream must supply in full.
bool ReadWord(ByteReader& in, std::uint32_t& value)
{
    std::uint8_t bytes[4] = {};
    if (!ReadExactly(in, bytes, sizeof bytes)) {
        return false;
    }
    value = WordAt(bytes);
    return true;
}

// A count, which the layout stores as a signed word: false for one below zero.
bool ReadCount(ByteReader& in, std::uint32_t& count)
{
    return ReadWord(in, count) &&
           count <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
}

bool ReadChunk(ByteReader& in, std::uint32_t length, std::vector<std::uint8_t>& chunk)
{
    if (length > static_cast<std::uint32_t>(kMaxStoredBytes)) {
        return false;
    }
    // Grown piece by piece, so a length beyond the data present costs no more than the data.
    chunk.clear();
    std::size_t done = 0;
    while (done < length) {
        const std::size_t piece = std::min<std::size_t>(kChunkPiece, length - done);
        chunk.resize(done + piece);
        if (!ReadExactly(in, chunk.data() + done, piece)) {
            return false;
        }
        done += piece;
    }
    return true;
}

// How many stored records the effect takes: its own programs, or for an effect without programs the
// one record that holds its current values.
std::size_t RecordsTaken(std::uint32_t stored, const EffectCounts& counts)
{
    const std::size_t room = counts.programs > 0 ? static_cast<std::size_t>(counts.programs) : 1;
    return std::min<std::size_t>(stored, room);
}

bool ReadPrograms(ByteReader& in, std::uint32_t programs, std::uint32_t parameters,
                  const EffectCounts& counts, std::vector<ProgramRecord>& records)
{
    const std::uint64_t recordBytes = kNameBytes + 4 * std::uint64_t{parameters};
    const auto limit = static_cast<std::uint64_t>(kMaxStoredBytes);
    // A parameter count no record could hold is refused even when no record follows.
    if (recordBytes > limit || std::uint64_t{programs} * recordBytes > limit) {
        return false;
    }
    const std::size_t kept = RecordsTaken(programs, counts);
    const std::size_t keptValues =
        std::min<std::size_t>(parameters, static_cast<std::size_t>(std::max(counts.parameters, 0)));
    records.clear();
    records.reserve(kept);
    // Values are read in pieces of a fixed size, so the counts cost no memory the data does not.
    std::uint8_t piece[4 * kValuesPerPiece];
    for (std::uint32_t i = 0; i < programs; ++i) {
        ProgramRecord program;
        program.name.fill('\0');
        if (!ReadExactly(in, program.name.data(), kNameBytes)) {
            return false;
        }
        if (i < kept) {
            program.values.resize(keptValues);
        }
        for (std::size_t first = 0; first < parameters; first += kValuesPerPiece) {
            const std::size_t count = std::min<std::size_t>(kValuesPerPiece, parameters - first);
            if (!ReadExactly(in, piece, 4 * count)) {
                return false;
            }
            for (std::size_t j = first; j < first + count; ++j) {
                const std::uint32_t bits = WordAt(piece + 4 * (j - first));
                float stored = 0.0F;
                std::memcpy(&stored, &bits, sizeof bits);
                float value = 0.0F;
                if (!StoredParameterValue(stored, value)) {
                    return false;  // a damaged record, even one the effect would not take
                }
                if (j < program.values.size()) {
                    program.values[j] = value;
                }
            }
        }
        if (i < kept) {
            records.push_back(std::move(program));
        }
    }
    return true;
}

// The programs written: the effect's own, or one record of its current values when it has
// parameters but no programs.
std::int32_t ProgramsWritten(std::int32_t programs, std::int32_t parameters)
{
    return programs == 0 && parameters > 0 ? 1 : programs;
}

std::int64_t ParameterFormSize(std::int32_t programs, std::int32_t parameters)
{
    return kParameterFormFixed +
           std::int64_t{programs} * (static_cast<std::int64_t>(kNameBytes) + 4 * std::int64_t{parameters});
}

// What a body of the parameter form holds besides the fixed words, checked against the limit.
bool RecordsFit(std::int32_t programs, std::int32_t parameters)
{
    return ParameterFormSize(programs, parameters) - kParameterFormFixed <= kMaxStoredBytes;
}

std::int32_t SizeField(std::int64_t size)
{
    return static_cast<std::int32_t>(std::min<std::int64_t>(size, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::int32_t BodySize(VstHost* host)
{
    if (host == nullptr) {
        return SizeField(ParameterFormSize(0, 0));
    }
    if (host->ProgramChunks()) {
        void* data = nullptr;
        const std::int32_t reported = host->GetChunk(false, &data);
        const std::int32_t length = SaneChunkSize(reported, data);
        return SizeField(std::int64_t{length} + kChunkFormFixed);
    }
    const std::int32_t parameters = host->GetParameterCount();
    return SizeField(ParameterFormSize(ProgramsWritten(host->GetProgramCount(), parameters), parameters));
}

WriteResult WriteBody(VstHost* host, ByteWriter& out)
{
    const std::int32_t current = host != nullptr ? host->GetProgram() : 0;
    bool written = true;
    if (host != nullptr && host->ProgramChunks()) {
        // The chunk is asked for once: its length gives the body size, so the two always agree.
        void* data = nullptr;
        const std::int32_t reported = host->GetChunk(false, &data);
        const std::int32_t length = SaneChunkSize(reported, data);
        if (length > kMaxStoredBytes) {
            return WriteResult::TooLarge;
        }
        written = WriteInt(out, length + kChunkFormFixed) && WriteInt(out, 1) && WriteInt(out, length) &&
                  (length == 0 || out.Write(data, static_cast<std::size_t>(length)));
    } else {
        const std::int32_t parameters = host != nullptr ? host->GetParameterCount() : 0;
        const std::int32_t programs =
            ProgramsWritten(host != nullptr ? host->GetProgramCount() : 0, parameters);
        if (!RecordsFit(programs, parameters)) {
            return WriteResult::TooLarge;
        }
        written = WriteInt(out, SizeField(ParameterFormSize(programs, parameters))) && WriteInt(out, 0) &&
                  WriteInt(out, programs) && WriteInt(out, parameters);
        for (std::int32_t i = 0; written && i < programs; ++i) {
            char name[VstHost::kProgramNameSize + 1] = {};
            host->GetProgramName(i, name);
            written = out.Write(name, kNameBytes);
            host->SelectProgramQuietly(i);
            for (std::int32_t j = 0; written && j < parameters; ++j) {
                written = WriteFloat(out, host->GetParameter(j));
            }
        }
    }
    if (host != nullptr) {
        host->SelectProgramQuietly(current);
    }
    written = written && WriteInt(out, current) && WriteInt(out, 0) && WriteInt(out, 0);
    return written ? WriteResult::Written : WriteResult::WriteFailed;
}

bool ParseBody(ByteReader& in, const EffectCounts& counts, StateBody& body)
{
    body.chunk.clear();
    body.programs.clear();
    std::uint32_t size = 0;  // says nothing the rest does not
    std::uint32_t flag = 0;
    if (!ReadWord(in, size) || !ReadWord(in, flag)) {
        return false;
    }
    body.chunkForm = flag != 0;
    try {
        if (body.chunkForm) {
            std::uint32_t length = 0;
            if (!ReadWord(in, length) || !ReadChunk(in, length, body.chunk)) {
                return false;
            }
        } else {
            std::uint32_t programs = 0;
            std::uint32_t parameters = 0;
            if (!ReadCount(in, programs) || !ReadCount(in, parameters) ||
                !ReadPrograms(in, programs, parameters, counts, body.programs)) {
                return false;
            }
        }
    } catch (const std::bad_alloc&) {
        return false;  // a large body in a process short of memory: refused like a damaged one
    }
    std::uint32_t current = 0;
    if (!ReadWord(in, current)) {
        return false;
    }
    body.currentProgram = static_cast<std::int32_t>(current);
    // The two reserved words are ignored; a stream that ends before them still reads.
    std::uint32_t reserved = 0;
    if (ReadWord(in, reserved)) {
        ReadWord(in, reserved);
    }
    return true;
}

void ApplyBody(VstHost& host, const StateBody& body, const EffectCounts& counts)
{
    if (body.chunkForm) {
        static std::uint8_t empty = 0;
        host.SetChunk(false, static_cast<std::int32_t>(body.chunk.size()),
                      body.chunk.empty() ? &empty : const_cast<std::uint8_t*>(body.chunk.data()));
        // The bank may have renamed every program.
        host.RefreshProgramNames();
    } else if (counts.programs == 0) {
        // An effect without programs: the one record holds its current values.
        for (const ProgramRecord& program : body.programs) {
            for (std::size_t j = 0; j < program.values.size(); ++j) {
                host.SetParameter(static_cast<std::int32_t>(j), program.values[j]);
            }
        }
    } else {
        for (std::size_t i = 0; i < body.programs.size(); ++i) {
            const ProgramRecord& program = body.programs[i];
            const auto index = static_cast<std::int32_t>(i);
            // Selected first: the effect renames its current program.
            host.SetProgram(index);
            // The effect receives a copy it may write into.
            std::array<char, kNameBytes + 1> name = program.name;
            host.SetProgramName(index, name.data());
            for (std::size_t j = 0; j < program.values.size(); ++j) {
                host.SetParameter(static_cast<std::int32_t>(j), program.values[j]);
            }
        }
    }
    if (body.currentProgram >= 0 && body.currentProgram < counts.programs) {
        host.SetProgram(body.currentProgram);
    }
}

bool ReadBody(VstHost& host, ByteReader& in)
{
    const EffectCounts counts = {host.GetProgramCount(), host.GetParameterCount()};
    StateBody body;
    if (!ParseBody(in, counts, body)) {
        return false;
    }
    ApplyBody(host, body, counts);
    return true;
}

}  // namespace plex::state
