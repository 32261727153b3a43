#pragma once

#include <QString>

#include <optional>

// Facts of a finished recording taken from the file itself.
//
// A file's length is what it decodes to: ffmpeg (run without a shell) decodes
// the first audio stream and its samples are counted. Decoding honours what
// the file signals about encoder delay and padding (lame's header, an MP4 edit
// list) and reads a file cut short by a crash to its last whole frame, which
// no header-based figure does (lame's header is written only at the end, and
// a fragmented MP4 has no overall duration). It costs a few seconds of CPU per
// hour of audio.
//
// Threads: any; each call blocks until its process ends.
class AudioFileMeasure
{
public:
    // Frames per channel the file decodes to; nothing when ffmpeg cannot read it.
    static std::optional<qint64> decodedFrames(const QString &path);
    // Lower-case hex SHA-256 of the file's bytes; empty when it cannot be read.
    static QString sha256(const QString &path);
};
