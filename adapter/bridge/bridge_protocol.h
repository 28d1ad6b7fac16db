// The record an adapter and its helper process (plexwrap-bridge.exe) share: one named file mapping
// laid out as BridgeRecord, followed by the payload area. The adapter writes a request into it and
// signals the request event; the helper serves it on its VstHost, writes the reply and signals the
// reply event. One request is outstanding at a time.
//
// The record is the same in both widths: fixed-size integers and floats only, no pointers; window
// handles cross as 32-bit values (the system keeps them within 32 bits in either width).
//
// Payload use per request:
//   Load            in: the library's path, zero-terminated
//   Process         in and out: frames floats of the left channel at 0, of the right at
//                   kAudioCapacity floats; processed in place
//   ProgramNames    out: numPrograms names of kProgramNameBytes bytes each
//   PutChunkBytes   in: arg[2] bytes that go at offset arg[1] of the incoming chunk of arg[0] bytes
//   GetChunk        out: the first bytes of the chunk (result: its size); ReadChunkBytes the rest
//   ReadChunkBytes  out: arg[1] bytes from offset arg[0] of the chunk taken by GetChunk
// Text requests and answers use the record's text field.
//
// The effect's editor runs in the helper, in a window of the helper's own that the adapter's window
// owns (a child window of another process draws nothing under Wine): EditorOpen names the adapter's
// window that the editor is to cover (the anchor) and the top-level window that owns it; the helper
// places its window over the anchor, sized to the effect's editor rectangle, follows the anchor on
// its own timer and runs the editor's idle time there. EditorClose closes it.
//
// Edits the effect reports (its automation reports, with the capture notifications the helper's
// VstHost makes of them) go into the edit queue, a ring that the helper writes and the adapter reads
// without a request: after every reply and on the adapter's idle timer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace plex::bridge {

inline constexpr std::uint32_t kRecordMagic = 0x52425850;  // "PXBR" in memory
inline constexpr std::uint32_t kProtocolVersion = 4;

inline constexpr std::size_t kTextBytes = 256;
inline constexpr std::size_t kPathBytes = 260;
inline constexpr std::size_t kProgramNameBytes = 64;
// Parameters whose values the record carries after every reply; the adapter answers reads of these
// from its copy. Values of parameters beyond are asked for one by one.
inline constexpr std::int32_t kCachedParameters = 4096;
inline constexpr std::uint32_t kPayloadBytes = 4u << 20;
// Frames per channel that one Process round trip carries; longer samples take several.
inline constexpr std::int32_t kAudioCapacity = static_cast<std::int32_t>(kPayloadBytes / (2 * sizeof(float)));

enum class Request : std::int32_t {
    None = 0,
    Load,       // payload: path
    Quit,       // unload the effect and end the helper
    SetFormat,  // arg[0] sample rate, arg[1] block size
    Process,    // arg[0] frames
    Resume,
    Suspend,
    SetProgram,      // arg[0] program, arg[1] 1: quietly (see VstHost::SelectProgramQuietly)
    GetProgram,      // result: program
    SetProgramName,  // arg[0] program, text: name
    ProgramNames,    // arg[0]: kNamesAsCached, kNamesAskAll or a program whose name to ask for
                     // first; payload out: every program's cached name
    ParameterText,   // arg[0] parameter, arg[1] a TextKind; text out
    SetParameter,    // arg[0] parameter, value
    GetParameter,    // arg[0] parameter; value out (for parameters beyond the cached ones)
    PutChunkBytes,   // arg[0] total, arg[1] offset, arg[2] bytes
    SetChunk,        // arg[0] isPreset, arg[1] size (the bytes put before), arg[2] 0 for no data
    GetChunk,        // arg[0] isPreset; result: size
    ReadChunkBytes,  // arg[0] offset, arg[1] bytes
    EffectName,      // text out
    EditorOpen,      // arg[0] the anchor window, arg[1] its top-level window (32-bit handle values);
                     // result 1 when open, editorWidth and editorHeight its size
    EditorClose,
};

// One report in the edit queue.
enum class EditKind : std::int32_t {
    Value = 0,  // the effect reported index's new value (whether or not it is captured)
    Begin,      // the capture notifications for the host's capture sink
    Changed,
    End,
};
struct EditReport {
    std::int32_t kind;
    std::int32_t index;
    float value;
};
// Reports the queue holds; when it is full, newer reports are dropped until the adapter reads.
inline constexpr std::uint32_t kEditSlots = 512;

inline constexpr std::int32_t kNamesAsCached = -2;
inline constexpr std::int32_t kNamesAskAll = -1;

enum class TextKind : std::int32_t { Name = 0, Display = 1, Label = 2 };

// Set in replyFlags.
inline constexpr std::uint32_t kReplyStateChanged = 1;  // the effect reported an edit: state is dirty
inline constexpr std::uint32_t kReplyMessage = 2;       // message holds a message for the user
inline constexpr std::uint32_t kReplyParameters = 4;    // parameters holds fresh values

struct BridgeRecord {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t payloadOffset;  // bytes from the record's start to the payload area
    std::uint32_t payloadBytes;
    // The adapter's process as a handle value in the helper's own handle table, written before the
    // helper starts running: the helper ends when that process ends.
    std::uint32_t hostProcess;
    std::uint32_t fixedBlocks;  // run the effect in fixed blocks of 128 frames

    // The adapter counts requestSerial up once a request is written; the helper copies it into
    // replySerial once the reply is written (serial_watch.h).
    std::uint32_t requestSerial;
    std::uint32_t replySerial;

    // Request.
    std::int32_t request;
    std::int32_t arg[4];
    float value;
    char text[kTextBytes];

    // Reply.
    std::int32_t result;
    std::uint32_t replyFlags;
    float replyValue;
    // The message the helper's host would have shown (a failed load, a damaged file).
    char messageText[kTextBytes];
    char messageTitle[kTextBytes];
    std::int32_t messageStyle;

    // The loaded effect, valid after a Load whose result is 1.
    std::int32_t numInputs;
    std::int32_t numOutputs;
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t flags;
    std::int32_t uniqueID;
    std::int32_t canReplacing;
    std::int32_t programChunks;

    // The first kCachedParameters values, as of the end of the last reply, and the program they
    // are the values of.
    std::int32_t cachedProgram;
    std::int32_t cachedCount;
    float parameters[kCachedParameters];

    // Written by the helper's unhandled-exception filter just before it ends itself.
    std::uint32_t crashCode;

    // The open editor's size (EditorOpen).
    std::int32_t editorWidth;
    std::int32_t editorHeight;

    // The edit queue. The adapter sets captureWanted while the host has a capture sink (the helper
    // makes capture notifications only then, as a host without a sink makes none). The helper
    // writes reports at editsWritten % kEditSlots and then advances editsWritten; the adapter reads
    // up to editsWritten and advances editsRead. stateDirty: the helper's state changed outside a
    // request (the adapter clears it when it takes it). All four are read and written atomically.
    std::uint32_t captureWanted;
    std::uint32_t editsWritten;
    std::uint32_t editsRead;
    std::uint32_t stateDirty;
    EditReport edits[kEditSlots];

    // Advanced by the helper at every tick of its idle timer (read and written atomically): a
    // helper whose count stands still longer than the reply deadline, while no request is under
    // way, hangs (its editor, say).
    std::uint32_t heartbeat;
};

// Window handles cross as 32-bit values; a value read back is sign-extended, as the system does.
inline std::uint32_t HandleBits(const void* handle)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
}
inline void* HandleFromBits(std::uint32_t bits)
{
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(static_cast<std::int32_t>(bits)));
}

// The payload area starts at a 64-byte boundary after the record.
inline constexpr std::uint32_t kPayloadOffset = (sizeof(BridgeRecord) + 63u) & ~63u;
inline constexpr std::uint32_t kMappingBytes = kPayloadOffset + kPayloadBytes;

// The names of one bridge's shared objects, made from a base name that the adapter makes unique
// (its process identifier and a count) and hands the helper on its command line.
inline constexpr std::size_t kBaseNameBytes = 64;
struct BridgeNames {
    char mapping[kBaseNameBytes + 8];
    char requestEvent[kBaseNameBytes + 8];
    char replyEvent[kBaseNameBytes + 8];
};

inline BridgeNames NamesFor(const char* base)
{
    BridgeNames names = {};
    std::snprintf(names.mapping, sizeof names.mapping, "%.64s-map", base);
    std::snprintf(names.requestEvent, sizeof names.requestEvent, "%.64s-req", base);
    std::snprintf(names.replyEvent, sizeof names.replyEvent, "%.64s-rep", base);
    return names;
}

}  // namespace plex::bridge
