/*
 * Reads and writes WAV files held whole in memory. ReadWav loads every byte of the file, then
 * ParseWav walks the RIFF chunks. It takes the format from "fmt " and the samples from the first
 * "data" chunk after it, then keeps only 16-bit PCM or 32-bit float. SerializeWav writes a header
 * of fixed layout with the fields in little-endian order, through ByteWriter, into a buffer sized
 * in advance. WriteWav stores that buffer in one write.
 */
#include "wav_file.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "file_handle.h"

namespace plex::wav {

namespace {

constexpr std::uint16_t kTagExtensible = 0xFFFE;

// Assembles a little-endian value byte by byte, so the result does not depend on the host's byte
// order or on alignment.
std::uint32_t Read32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t Read16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Writes little-endian fields into a buffer sized beforehand.
class ByteWriter {
public:
    // Holds the target by reference and writes from position 0. The caller must size the vector to
    // the exact total beforehand, because operator[] never grows it.
    explicit ByteWriter(std::vector<std::uint8_t>& target) : out(target) {}
    void Put32(std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i) {
            out[pos++] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
    void Put16(std::uint16_t value)
    {
        out[pos++] = static_cast<std::uint8_t>(value);
        out[pos++] = static_cast<std::uint8_t>(value >> 8);
    }
    void PutBytes(const void* data, std::size_t size)
    {
        // An empty block is skipped, because &out[pos] at the very end of the buffer would index
        // past it.
        if (size != 0) {
            std::memcpy(&out[pos], data, size);
            pos += size;
        }
    }

private:
    std::vector<std::uint8_t>& out;
    std::size_t pos = 0;
};

using File = plex::FileHandle;

}  // namespace

bool ParseWav(const std::vector<std::uint8_t>& bytes, WavData& data, std::string& error)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    bool haveFormat = false;
    bool haveData = false;
    std::size_t pos = 12;
    // Stops at the first data chunk, so any later chunks and a second data chunk are ignored.
    while (pos + 8 <= bytes.size() && !haveData) {
        const std::uint8_t* chunk = bytes.data() + pos;
        const std::size_t size = Read32(chunk + 4);
        // Counts the bytes left after this chunk's 8-byte header. The loop condition makes sure it
        // cannot go below zero.
        const std::size_t available = bytes.size() - pos - 8;
        const std::size_t body =
            size < available ? size : available;  // a cut-off last chunk is read as far as it goes
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (body < 16) {
                error = "format chunk too short";
                return false;
            }
            std::uint16_t tag = Read16(chunk + 8);
            data.channels = Read16(chunk + 10);
            data.sampleRate = Read32(chunk + 12);
            data.bitsPerSample = Read16(chunk + 22);
            // In an extensible format the sub-format GUID starts 24 bytes into the fmt body, and
            // its first two bytes hold the actual tag. A body shorter than 40 bytes keeps the
            // extensible tag, which the check further down then refuses.
            if (tag == kTagExtensible && body >= 40) {
                tag = Read16(chunk + 8 + 24);  // the sub-format GUID starts with the tag
            }
            data.formatTag = tag;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Samples cannot be read without their format, so a data chunk that comes first is an
            // error rather than being skipped.
            if (!haveFormat) {
                error = "data before format";
                return false;
            }
            data.samples.assign(chunk + 8, chunk + 8 + body);
            haveData = true;
        }
        // A chunk that reaches or overruns the end of the file is the last one to read.
        if (size >= available) {
            break;
        }
        // Chunks are padded to an even length. A 5-byte chunk moves pos forward by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1U);
    }
    if (!haveFormat || !haveData) {
        error = "no format or no data chunk";
        return false;
    }
    const bool pcm16 = data.formatTag == kTagPcm && data.bitsPerSample == 16;
    const bool float32 = data.formatTag == kTagFloat && data.bitsPerSample == 32;
    if (!pcm16 && !float32) {
        error = "only 16-bit PCM and 32-bit float are supported";
        return false;
    }
    if (data.channels == 0 || data.sampleRate == 0) {
        error = "no channels or no sample rate";
        return false;
    }
    // Drops a trailing partial frame. With a BlockAlign() of 4, for example, 1002 data bytes
    // become 1000.
    data.samples.resize(data.samples.size() - data.samples.size() % data.BlockAlign());
    return true;
}

bool ReadWav(const std::string& path, WavData& data, std::string& error)
{
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<std::uint8_t> bytes;
    // The file is read in 64 KiB pieces into a growing vector. The whole file must fit in memory.
    std::uint8_t block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
        bytes.insert(bytes.end(), block, block + got);
    }
    return ParseWav(bytes, data, error);
}

std::vector<std::uint8_t> SerializeWav(const WavData& data)
{
    const bool isFloat = data.formatTag == kTagFloat;
    // The float format is written with the 18-byte fmt body, whose last field, cbSize, is written
    // as 0.
    const std::uint32_t formatSize = isFloat ? 18 : 16;
    const auto dataSize = static_cast<std::uint32_t>(data.samples.size());
    const std::uint32_t pad = dataSize & 1U;
    // For PCM this is a 44-byte header plus the data and the pad byte: 1000 data bytes give 1044
    // bytes.
    std::vector<std::uint8_t> out(12 + 8 + formatSize + 8 + static_cast<std::size_t>(dataSize) + pad);
    ByteWriter writer(out);
    writer.PutBytes("RIFF", 4);
    // The RIFF size counts everything after its own 8-byte header. In the same example that is
    // 1036.
    writer.Put32(4 + 8 + formatSize + 8 + dataSize + pad);
    writer.PutBytes("WAVE", 4);
    writer.PutBytes("fmt ", 4);
    writer.Put32(formatSize);
    writer.Put16(data.formatTag);
    writer.Put16(data.channels);
    writer.Put32(data.sampleRate);
    // Byte rate = sample rate × BlockAlign().
    writer.Put32(data.sampleRate * data.BlockAlign());
    writer.Put16(data.BlockAlign());
    writer.Put16(data.bitsPerSample);
    if (isFloat) {
        writer.Put16(0);
    }
    writer.PutBytes("data", 4);
    writer.Put32(dataSize);
    writer.PutBytes(data.samples.data(), data.samples.size());
    return out;  // the pad byte is already 0
}

bool WriteWav(const std::string& path, const WavData& data, std::string& error)
{
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = "cannot create " + path;
        return false;
    }
    const std::vector<std::uint8_t> bytes = SerializeWav(data);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace plex::wav
