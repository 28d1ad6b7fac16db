#include "state_stream.h"

#include <algorithm>
#include <cstring>

namespace plex::state {

namespace {

constexpr std::int32_t kParameterFormFixed = 28;  // size, flag, P, N, current program, two reserved
constexpr std::int32_t kChunkFormFixed = 24;      // size, flag, L, current program, two reserved
constexpr std::size_t kChunkPiece = 64 * 1024;
constexpr std::size_t kValuesPerPiece = 256;

void WriteWord(ByteWriter& out, std::uint32_t value)
{
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 24)};
    out.Write(bytes, sizeof bytes);
}

void WriteInt(ByteWriter& out, std::int32_t value)
{
    WriteWord(out, static_cast<std::uint32_t>(value));
}

void WriteFloat(ByteWriter& out, float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    WriteWord(out, bits);
}

std::uint32_t WordAt(const std::uint8_t* bytes)
{
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

// A word of the stream; a word the stream does not supply in full reads as 0.
std::uint32_t ReadWord(ByteReader& in)
{
    std::uint8_t bytes[4] = {};
    if (in.Read(bytes, sizeof bytes) != sizeof bytes) {
        return 0;
    }
    return WordAt(bytes);
}

bool ReadExactly(ByteReader& in, void* data, std::size_t size)
{
    return size == 0 || in.Read(data, size) == size;
}

bool ReadChunk(ByteReader& in, std::uint32_t length, std::vector<std::uint8_t>& chunk)
{
    if (length > kMaxChunkBytes) {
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

bool ReadPrograms(ByteReader& in, std::uint32_t programs, std::uint32_t parameters,
                  const EffectCounts& counts, std::vector<ProgramRecord>& records)
{
    const std::uint64_t recordBytes = kNameBytes + 4 * std::uint64_t{parameters};
    // A parameter count no record could hold is refused even when no record follows.
    if (recordBytes > kMaxRecordBytes || std::uint64_t{programs} * recordBytes > kMaxRecordBytes) {
        return false;
    }
    const std::size_t kept =
        std::min<std::size_t>(programs, static_cast<std::size_t>(std::max(counts.programs, 0)));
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
            for (std::size_t j = first; j < first + count && j < program.values.size(); ++j) {
                const std::uint32_t bits = WordAt(piece + 4 * (j - first));
                std::memcpy(&program.values[j], &bits, sizeof bits);
            }
        }
        if (i < kept) {
            records.push_back(std::move(program));
        }
    }
    return true;
}

std::int32_t ParameterFormSize(std::int32_t programs, std::int32_t parameters)
{
    return kParameterFormFixed + programs * (static_cast<std::int32_t>(kNameBytes) + 4 * parameters);
}

}  // namespace

std::int32_t BodySize(VstHost* host)
{
    if (host == nullptr) {
        return ParameterFormSize(0, 0);
    }
    if (host->ProgramChunks()) {
        void* data = nullptr;
        return host->GetChunk(false, &data) + kChunkFormFixed;
    }
    return ParameterFormSize(host->GetProgramCount(), host->GetParameterCount());
}

void WriteBody(VstHost* host, ByteWriter& out)
{
    const std::int32_t current = host != nullptr ? host->GetProgram() : 0;
    if (host != nullptr && host->ProgramChunks()) {
        // The chunk is asked for once: its length gives the body size, so the two always agree.
        void* data = nullptr;
        const std::int32_t length = host->GetChunk(false, &data);
        WriteInt(out, length + kChunkFormFixed);
        WriteInt(out, 1);
        WriteInt(out, length);
        if (length > 0 && data != nullptr) {
            out.Write(data, static_cast<std::size_t>(length));
        }
    } else {
        const std::int32_t programs = host != nullptr ? host->GetProgramCount() : 0;
        const std::int32_t parameters = host != nullptr ? host->GetParameterCount() : 0;
        WriteInt(out, ParameterFormSize(programs, parameters));
        WriteInt(out, 0);
        WriteInt(out, programs);
        WriteInt(out, parameters);
        for (std::int32_t i = 0; i < programs; ++i) {
            char name[VstHost::kProgramNameSize + 1] = {};
            host->GetProgramName(i, name);
            out.Write(name, kNameBytes);
            host->SetProgram(i);
            for (std::int32_t j = 0; j < parameters; ++j) {
                WriteFloat(out, host->GetParameter(j));
            }
        }
    }
    if (host != nullptr) {
        host->SetProgram(current);
    }
    WriteInt(out, current);
    WriteInt(out, 0);
    WriteInt(out, 0);
}

bool ParseBody(ByteReader& in, const EffectCounts& counts, StateBody& body)
{
    ReadWord(in);  // the body size says nothing the rest does not
    body.chunkForm = ReadWord(in) != 0;
    body.chunk.clear();
    body.programs.clear();
    if (body.chunkForm) {
        if (!ReadChunk(in, ReadWord(in), body.chunk)) {
            return false;
        }
    } else {
        const std::uint32_t programs = ReadWord(in);
        const std::uint32_t parameters = ReadWord(in);
        if (!ReadPrograms(in, programs, parameters, counts, body.programs)) {
            return false;
        }
    }
    body.currentProgram = static_cast<std::int32_t>(ReadWord(in));
    ReadWord(in);  // reserved
    ReadWord(in);  // reserved
    return true;
}

void ApplyBody(VstHost& host, const StateBody& body, const EffectCounts& counts)
{
    if (body.chunkForm) {
        static std::uint8_t empty = 0;
        host.SetChunk(false, static_cast<std::int32_t>(body.chunk.size()),
                      body.chunk.empty() ? &empty : const_cast<std::uint8_t*>(body.chunk.data()));
    } else {
        for (std::size_t i = 0; i < body.programs.size(); ++i) {
            const ProgramRecord& program = body.programs[i];
            // The effect receives a copy it may write into.
            std::array<char, kNameBytes + 1> name = program.name;
            host.SetProgramName(static_cast<std::int32_t>(i), name.data());
            host.SetProgram(static_cast<std::int32_t>(i));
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
