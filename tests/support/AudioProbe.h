#pragma once

#include <QString>
#include <QVector>

// Facts of an audio file or of raw PCM, for tests: length, format and pitch.
namespace AudioProbe {

struct StreamInfo
{
    bool ok = false;
    int sampleRate = 0;
    int channels = 0;
    QString codec;      // ffprobe's codec_name, e.g. "mp3", "aac"
    QString error;
};

struct Decoded
{
    bool ok = false;
    int sampleRate = 0;          // rate of `samples`
    QVector<qint16> samples;     // mono mix
    QString error;
    double seconds() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0.0; }
};

// ffprobe of the first audio stream.
StreamInfo probe(const QString &file);

// Decodes any file ffmpeg reads to mono signed 16-bit at `rate` Hz.
Decoded decode(const QString &file, int rate = 16000);

// Raw interleaved signed 16-bit little-endian PCM, one channel picked (0-based).
QVector<qint16> channelOfRaw(const QByteArray &pcm, int channels, int channel);

// Frequency in Hz of the dominant tone, from zero crossings over the loud part
// (blocks of 10 ms whose peak is at least half the loudest block's); 0 when silent.
double toneFrequency(const QVector<qint16> &samples, int rate);

// Places where a ramp (each sample one above the last, wrapping at 16 bits)
// skips or repeats: 0 for audio that arrived whole and in order.
int rampBreaks(const QVector<qint16> &samples);

// Peak absolute sample value.
int peak(const QVector<qint16> &samples);

} // namespace AudioProbe
