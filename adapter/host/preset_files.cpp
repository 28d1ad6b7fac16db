// Preset (.fxp) and bank (.fxb) files of VstHost: one program record, or all programs, in the VST
// file layout with big-endian numbers. Which layout is read or written depends only on whether the
// effect keeps its programs as chunks.
//
// Readers read a whole record before applying any of it, so a file that is cut short, refused,
// holds a count below zero or a value that is not a number, or carries an absurd chunk size changes
// nothing; finite values are limited to 0.0 to 1.0. Besides their own layouts they read the chunk
// forms other hosts write, told apart by their magic: "FPCh" presets and "FBCh" banks, whose chunk
// size follows 128 reserved bytes. Writers refuse a chunk above kMaxStoredBytes with a message and
// write nothing, so whatever they write reads back.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "byte_order.h"
#include "host_messages.h"
#include "stored_values.h"
#include "vst_host.h"

namespace plex {

namespace {

constexpr std::size_t kNameBytes = 28;
constexpr std::size_t kBankReserved = 128;
constexpr std::size_t kChunkBankReserved = 28;

void Tell(const char* text)
{
    platform::ShowMessage(text, messages::kErrorTitle, platform::MessageStyle::Plain);
}

bool ReadMagic(std::FILE* stream, const char* expected, bool& shortRead)
{
    char magic[4];
    shortRead = !ReadBytes(stream, magic, sizeof magic);
    return !shortRead && std::memcmp(magic, expected, sizeof magic) == 0;
}

bool IsMagic(const char (&magic)[4], const char* expected)
{
    return std::memcmp(magic, expected, sizeof magic) == 0;
}

bool SkipBytes(std::FILE* stream, std::size_t count)
{
    char scratch[kBankReserved];
    return ReadBytes(stream, scratch, std::min(count, sizeof scratch));
}

// True when size bytes can still follow in the stream. A stream whose length cannot be found (a
// pipe) is given the benefit of the doubt; its reads then come up short.
bool FitsInStream(std::FILE* stream, std::int32_t size)
{
    const long position = std::ftell(stream);
    if (position < 0 || std::fseek(stream, 0, SEEK_END) != 0) {
        return true;
    }
    const long end = std::ftell(stream);
    std::fseek(stream, position, SEEK_SET);
    return end < 0 || size <= end - position;
}

// Reads a chunk size and the chunk; false for a short read or a size that is negative, above the
// limit or beyond the end of the file.
bool ReadChunk(std::FILE* stream, std::vector<char>& chunk)
{
    std::int32_t size = 0;
    if (!ReadBigEndian(stream, size) || size < 0 || size > kMaxStoredBytes || !FitsInStream(stream, size)) {
        return false;
    }
    try {
        chunk.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;  // a stream of unknown length may promise more than memory holds
    }
    return ReadBytes(stream, chunk.data(), chunk.size());
}

void WriteMagic(std::FILE* stream, const char* magic)
{
    WriteBytes(stream, magic, 4);
}

void WriteZeros(std::FILE* stream, std::size_t count)
{
    const char zeros[kBankReserved] = {};
    WriteBytes(stream, zeros, count);
}

// False, after telling the user, when the effect's chunk is too large to be read back.
bool ChunkCanBeStored(std::int32_t size)
{
    if (size <= kMaxStoredBytes) {
        return true;
    }
    Tell(messages::kTooLargeToSave);
    return false;
}

}  // namespace

VstHost::ReadResult VstHost::ReadProgramRecord(std::FILE* stream)
{
    bool shortRead = false;
    if (!ReadMagic(stream, "CcnK", shortRead)) {
        Tell(messages::kNotPreset1);
        return shortRead ? ReadResult::ShortRead : ReadResult::Refused;
    }
    std::int32_t byteSize = 0;
    char fxMagic[4];
    if (!ReadBigEndian(stream, byteSize) || !ReadBytes(stream, fxMagic, sizeof fxMagic)) {
        Tell(messages::kNotPreset2);
        return ReadResult::ShortRead;
    }
    // Our own presets say "FxCk" in both forms; other hosts mark a chunk preset "FPCh", which only
    // an effect that keeps its programs as chunks can take.
    if (!IsMagic(fxMagic, "FxCk") && !(programChunks && IsMagic(fxMagic, "FPCh"))) {
        Tell(messages::kNotPreset2);
        return ReadResult::Refused;
    }
    std::int32_t version = 0;
    std::int32_t fxID = 0;
    if (!ReadBigEndian(stream, version) || !ReadBigEndian(stream, fxID)) {
        Tell(messages::kNotPreset2);
        return ReadResult::ShortRead;
    }
    if (fxID != uniqueID) {
        Tell(messages::kWrongPlugin);
        return ReadResult::Refused;
    }
    std::int32_t fxVersion = 0;
    std::int32_t fileParams = 0;
    char name[kNameBytes + 1] = {};
    if (!ReadBigEndian(stream, fxVersion) || !ReadBigEndian(stream, fileParams) ||
        !ReadBytes(stream, name, kNameBytes)) {
        Tell(messages::kNotPreset2);
        return ReadResult::ShortRead;
    }
    if (fileParams < 0) {
        Tell(messages::kNotPreset2);
        return ReadResult::Refused;
    }

    std::vector<char> chunk;
    std::vector<float> values;
    if (programChunks) {
        if (!ReadChunk(stream, chunk)) {
            Tell(messages::kNotPreset2);
            return std::feof(stream) ? ReadResult::ShortRead : ReadResult::Refused;
        }
    } else {
        // Values beyond the effect's own parameters are read past but not applied.
        const std::int32_t own = GetParameterCount();
        values.reserve(static_cast<std::size_t>(std::clamp(fileParams, 0, own)));
        for (std::int32_t i = 0; i < fileParams; ++i) {
            float stored = 0.0F;
            if (!ReadBigEndian(stream, stored)) {
                Tell(messages::kNotPreset2);
                return ReadResult::ShortRead;
            }
            float value = 0.0F;
            if (!StoredParameterValue(stored, value)) {
                Tell(messages::kNotPreset2);
                return ReadResult::Refused;
            }
            if (i < own) {
                values.push_back(value);
            }
        }
    }

    SetProgramName(GetProgram(), name);
    if (programChunks) {
        SetChunk(true, static_cast<std::int32_t>(chunk.size()), chunk.data());
    } else {
        for (std::size_t i = 0; i < values.size(); ++i) {
            SetParameter(static_cast<std::int32_t>(i), values[i]);
        }
    }
    if (AEffect* target = effect.load(); target != nullptr) {
        RefreshCachedName(target, GetProgram());
    }
    if (owner != nullptr) {
        owner->InvalidateProgramStrip(false);
    }
    return ReadResult::Applied;
}

void VstHost::LoadPreset(std::FILE* stream)
{
    if (stream != nullptr) {
        ReadProgramRecord(stream);
    }
}

void VstHost::LoadBank(std::FILE* stream)
{
    if (stream == nullptr) {
        return;
    }
    bool shortRead = false;
    if (!ReadMagic(stream, "CcnK", shortRead)) {
        Tell(messages::kNotBank);
        return;
    }
    std::int32_t byteSize = 0;
    char fxMagic[4];
    std::int32_t version = 0;
    std::int32_t fxID = 0;
    if (!ReadBigEndian(stream, byteSize) || !ReadBytes(stream, fxMagic, sizeof fxMagic) ||
        !ReadBigEndian(stream, version) || !ReadBigEndian(stream, fxID)) {
        Tell(messages::kNotBank);
        return;
    }
    if (fxID != uniqueID) {
        Tell(messages::kWrongPlugin);
        return;
    }
    std::int32_t fxVersion = 0;
    std::int32_t filePrograms = 0;
    if (!ReadBigEndian(stream, fxVersion) || !ReadBigEndian(stream, filePrograms) || filePrograms < 0) {
        Tell(messages::kNotBank);
        return;
    }
    // Any magic reads in our own layouts; "FBCh" is the chunk bank of other hosts, with 128 reserved
    // bytes before the chunk size, and no bank of parameter records.
    const bool otherHostsChunk = IsMagic(fxMagic, "FBCh");
    if (otherHostsChunk && !programChunks) {
        Tell(messages::kNotBank);
        return;
    }
    const std::int32_t current = GetProgram();
    if (programChunks) {
        std::vector<char> chunk;
        if (!SkipBytes(stream, otherHostsChunk ? kBankReserved : kChunkBankReserved) ||
            !ReadChunk(stream, chunk)) {
            Tell(messages::kNotBank);
        } else {
            SetChunk(false, static_cast<std::int32_t>(chunk.size()), chunk.data());
            RefreshProgramNames();
        }
    } else if (!SkipBytes(stream, kBankReserved)) {
        Tell(messages::kNotBank);
    } else {
        // Programs beyond the effect's own count have nowhere to go. A record that is cut short
        // ends the bank: the following records are not there either.
        const std::int32_t count = std::min(filePrograms, GetProgramCount());
        for (std::int32_t i = 0; i < count; ++i) {
            SetProgram(i);
            LoadPreset(stream);
            if (std::feof(stream) || std::ferror(stream)) {
                break;
            }
        }
    }
    SetProgram(current);
}

void VstHost::SavePreset(std::FILE* stream)
{
    if (stream == nullptr) {
        return;
    }
    void* data = nullptr;
    std::int32_t size = 0;
    std::int32_t byteSize = 0;
    if (programChunks) {
        size = GetChunk(true, &data);
        size = SaneChunkSize(size, data);
        if (!ChunkCanBeStored(size)) {
            return;
        }
        byteSize = 48 + size + 4;
    } else {
        byteSize = 48 + 4 * GetParameterCount();
    }
    WriteMagic(stream, "CcnK");
    WriteBigEndian(stream, byteSize);
    WriteMagic(stream, "FxCk");
    WriteBigEndian(stream, 1);
    WriteBigEndian(stream, uniqueID);
    WriteBigEndian(stream, 1);
    WriteBigEndian(stream, GetParameterCount());
    // The first 28 bytes of the current program's cached name buffer; zeros when the effect names a
    // program it does not have.
    const std::int32_t program = GetProgram();
    if (program >= 0 && program < numPrograms && static_cast<std::size_t>(program) < programNames.size()) {
        WriteBytes(stream, programNames[static_cast<std::size_t>(program)].data(), kNameBytes);
    } else {
        WriteZeros(stream, kNameBytes);
    }
    if (programChunks) {
        WriteBigEndian(stream, size);
        WriteBytes(stream, data, static_cast<std::size_t>(size));
    } else {
        for (std::int32_t i = 0; i < GetParameterCount(); ++i) {
            WriteBigEndian(stream, GetParameter(i));
        }
    }
}

void VstHost::SaveBank(std::FILE* stream)
{
    if (stream == nullptr) {
        return;
    }
    void* data = nullptr;
    std::int32_t size = 0;
    std::int32_t byteSize = 0;
    if (programChunks) {
        size = GetChunk(false, &data);
        size = SaneChunkSize(size, data);
        if (!ChunkCanBeStored(size)) {
            return;
        }
        byteSize = size + 52;
    } else {
        byteSize = GetProgramCount() * (GetParameterCount() * 4 + 56) + 148;
    }
    WriteMagic(stream, "CcnK");
    WriteBigEndian(stream, byteSize);
    WriteMagic(stream, "FxCh");
    WriteBigEndian(stream, 1);
    WriteBigEndian(stream, uniqueID);
    WriteBigEndian(stream, 1);
    WriteBigEndian(stream, GetProgramCount());
    const std::int32_t current = GetProgram();
    if (programChunks) {
        WriteZeros(stream, kChunkBankReserved);
        WriteBigEndian(stream, size);
        WriteBytes(stream, data, static_cast<std::size_t>(size));
    } else {
        WriteZeros(stream, kBankReserved);
        for (std::int32_t i = 0; i < GetProgramCount(); ++i) {
            SetProgram(i);
            SavePreset(stream);
        }
    }
    SetProgram(current);
}

}  // namespace plex
