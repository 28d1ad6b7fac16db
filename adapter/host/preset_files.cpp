// Preset (.fxp) and bank (.fxb) files of VstHost: one program record, or all programs, in the VST
// file layout with big-endian numbers. Which layout is read or written depends only on whether the
// effect keeps its programs as chunks.
//
// Readers read a whole file before applying any of it, so a file that is cut short, refused,
// holds a count below zero or a value that is not a number, or carries an absurd chunk size changes
// nothing (a bank is refused whole, with one message); finite values are limited to 0.0 to 1.0. A
// bank's record with a wrong magic or for another effect is skipped with its own message, and the
// next record is read from its own start. Besides their own layouts they read the chunk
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
bool FitsInStream(std::FILE* stream, std::int64_t size)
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

struct VstHost::ProgramRecord {
    char name[kNameBytes + 1] = {};
    std::vector<char> chunk;    // chunk form
    std::vector<float> values;  // parameter form: the effect's own parameters only
};

VstHost::RecordCheck VstHost::ReadProgramRecord(std::FILE* stream, ProgramRecord& record,
                                                const char*& message)
{
    // A record with a wrong magic or effect is still read to its end, so that whatever follows it
    // is read from its own start; its first fault is what it is refused with.
    message = nullptr;
    auto invalid = [&](const char* text) {
        if (message == nullptr) {
            message = text;
        }
        return RecordCheck::Invalid;
    };
    bool shortRead = false;
    if (!ReadMagic(stream, "CcnK", shortRead)) {
        message = messages::kNotPreset1;
        if (shortRead) {
            return RecordCheck::Invalid;
        }
    }
    std::int32_t byteSize = 0;
    char fxMagic[4];
    std::int32_t version = 0;
    std::int32_t fxID = 0;
    std::int32_t fxVersion = 0;
    std::int32_t fileParams = 0;
    if (!ReadBigEndian(stream, byteSize) || !ReadBytes(stream, fxMagic, sizeof fxMagic) ||
        !ReadBigEndian(stream, version) || !ReadBigEndian(stream, fxID) ||
        !ReadBigEndian(stream, fxVersion) || !ReadBigEndian(stream, fileParams) ||
        !ReadBytes(stream, record.name, kNameBytes)) {
        return invalid(messages::kNotPreset2);
    }
    record.name[kNameBytes] = '\0';
    // Our own presets say "FxCk" in both forms; other hosts mark a chunk preset "FPCh", which only
    // an effect that keeps its programs as chunks can take.
    if (message == nullptr && !IsMagic(fxMagic, "FxCk") && !(programChunks && IsMagic(fxMagic, "FPCh"))) {
        message = messages::kNotPreset2;
    }
    if (message == nullptr && fxID != uniqueID) {
        message = messages::kWrongPlugin;
    }
    if (fileParams < 0) {
        return invalid(messages::kNotPreset2);
    }
    const bool skipped = message != nullptr;

    if (programChunks) {
        if (!ReadChunk(stream, record.chunk)) {
            return invalid(messages::kNotPreset2);
        }
    } else {
        // Values beyond the effect's own parameters are read past but not applied; a count that
        // promises more than the file holds is a file cut short.
        if (!FitsInStream(stream, std::int64_t{fileParams} * 4)) {
            return invalid(messages::kNotPreset2);
        }
        const std::int32_t own = GetParameterCount();
        record.values.reserve(static_cast<std::size_t>(std::clamp(fileParams, 0, own)));
        for (std::int32_t i = 0; i < fileParams; ++i) {
            float stored = 0.0F;
            if (!ReadBigEndian(stream, stored)) {
                return invalid(messages::kNotPreset2);
            }
            float value = 0.0F;
            if (!skipped && !StoredParameterValue(stored, value)) {
                return invalid(messages::kNotPreset2);
            }
            if (i < own) {
                record.values.push_back(value);
            }
        }
    }
    return skipped ? RecordCheck::Skipped : RecordCheck::Good;
}

void VstHost::ApplyProgramRecord(ProgramRecord& record)
{
    SetProgramName(GetProgram(), record.name);
    if (programChunks) {
        SetChunk(true, static_cast<std::int32_t>(record.chunk.size()), record.chunk.data());
    } else {
        for (std::size_t i = 0; i < record.values.size(); ++i) {
            SetParameter(static_cast<std::int32_t>(i), record.values[i]);
        }
    }
    if (AEffect* target = effect.load(); target != nullptr) {
        RefreshCachedName(target, GetProgram());
    }
    if (owner != nullptr) {
        owner->InvalidateProgramStrip(false);
    }
}

void VstHost::LoadPreset(std::FILE* stream)
{
    if (stream == nullptr) {
        return;
    }
    ProgramRecord record;
    const char* message = nullptr;
    if (ReadProgramRecord(stream, record, message) == RecordCheck::Good) {
        ApplyProgramRecord(record);
    } else {
        Tell(message);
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
    if (programChunks) {
        std::vector<char> chunk;
        if (!SkipBytes(stream, otherHostsChunk ? kBankReserved : kChunkBankReserved) ||
            !ReadChunk(stream, chunk)) {
            Tell(messages::kNotBank);
            return;
        }
        const std::int32_t current = GetProgram();
        SetChunk(false, static_cast<std::int32_t>(chunk.size()), chunk.data());
        RefreshProgramNames();
        SetProgram(current);
        return;
    }
    if (!SkipBytes(stream, kBankReserved)) {
        Tell(messages::kNotBank);
        return;
    }
    // Every record is read and checked before any program changes: a bank that is cut short or
    // holds a value that is not a number is refused whole. A record with a wrong magic or for
    // another effect is skipped with its own message, and the next one read from its own start.
    // Programs beyond the effect's own count have nowhere to go and are not read.
    const std::int32_t count = std::min(filePrograms, GetProgramCount());
    std::vector<ProgramRecord> records(static_cast<std::size_t>(std::max(count, 0)));
    std::vector<const char*> refusals(records.size(), nullptr);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const char* message = nullptr;
        const RecordCheck check = ReadProgramRecord(stream, records[i], message);
        if (check == RecordCheck::Invalid) {
            Tell(messages::kNotBank);
            return;
        }
        if (check == RecordCheck::Skipped) {
            refusals[i] = message;
        }
    }
    const std::int32_t current = GetProgram();
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (refusals[i] != nullptr) {
            Tell(refusals[i]);
            continue;
        }
        SetProgram(static_cast<std::int32_t>(i));
        ApplyProgramRecord(records[i]);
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
