/*
 * Checks the loudness code against the figures sine tones should give and against ffmpeg's ebur128
 * filter. LoudnessMeter gives per-minute and per-file figures: integrated loudness, maximum
 * momentary and short-term loudness, loudness range and peaks. LoudnessTap cuts timed capture
 * blocks into minutes. LoudnessReport gates a list of minute values, and LoudnessLine and
 * LedgerLine go to JSON and back. LoudnessSettings is read from an ini section. The helpers make
 * interleaved 16-bit stereo at 48 kHz and feed it in uneven blocks. The tests rely on a meter
 * summing across add calls, on endMinute closing only the current minute and on file() covering
 * everything fed.
 */
#include "platform/IniFile.h"
#include "recording/LedgerLine.h"
#include "recording/LoudnessLine.h"
#include "recording/LoudnessMeter.h"
#include "recording/LoudnessReport.h"
#include "recording/LoudnessTap.h"
#include "recording/LoudnessSettings.h"

#include <QTemporaryDir>
#include <QtTest>

#include <QProcess>
#include <QRegularExpression>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Every helper and meter uses this rate; the ffmpeg arguments repeat the same 48000.
constexpr int rate = 48000;

// A stretch of one stereo tone: `dbfs` is each channel's peak level.
struct Tone
{
    double seconds;
    // Any value below -200 is taken as silence, which tests write as -999.
    double dbfs; // below -200: silence
    double hz = 1000;
    double phase = 0;
};

std::vector<std::int16_t> synthesise(const QList<Tone> &tones)
{
    std::vector<std::int16_t> samples;
    for (const Tone &tone : tones) {
        // At -6 dBFS the amplitude is 32767 × 10^(-0.3), about 16422.
        const double amplitude = tone.dbfs < -200 ? 0 : 32767.0 * std::pow(10.0, tone.dbfs / 20);
        // The frame count is truncated: 0.1 s gives 4800 frames.
        const auto frames = std::size_t(tone.seconds * rate);
        for (std::size_t i = 0; i < frames; ++i) {
            // The phase starts again at i = 0 for each tone, so one tone does not carry on
            // smoothly into the next.
            const double value = amplitude * std::sin(2 * std::numbers::pi * tone.hz * double(i) / rate + tone.phase);
            const auto sample = std::int16_t(std::lround(value));
            // The same value goes to both channels, interleaved as left then right.
            samples.push_back(sample);
            samples.push_back(sample);
        }
    }
    return samples;
}

// Feeds in blocks of uneven sizes, as an encoder's writer takes them from the ring.
void feed(LoudnessMeter &meter, const std::vector<std::int16_t> &samples, std::size_t from = 0,
          std::size_t to = SIZE_MAX)
{
    // The uneven sizes, such as 333 and 4799, put block edges at odd places, so the results must
    // not depend on how input is split.
    const std::size_t blocks[] = {16384, 1000, 4799, 333, 9600};
    std::size_t frame = from;
    // from, to and end count frames (two samples each); by default the feed runs to the end.
    const std::size_t end = std::min(to, samples.size() / 2);
    for (std::size_t i = 0; frame < end; ++i) {
        const std::size_t n = std::min(blocks[i % std::size(blocks)], end - frame);
        // Each frame is two interleaved samples, hence frame * 2.
        meter.add(samples.data() + frame * 2, n);
        frame += n;
    }
}

// ffmpeg's ebur128 filter over 48 kHz stereo PCM: its summary's integrated
// loudness, loudness range and (with `truePeak`) true peak.
struct FfmpegFigures
{
    bool ok = false;
    double integrated = 0;
    double range = 0;
    double peak = 0;
};

FfmpegFigures ffmpegEbur128(const std::int16_t *samples, std::size_t frames, bool truePeak)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-nostats", "-f", "s16le", "-ar", "48000", "-ac", "2", "-i", "pipe:0", "-af",
                  truePeak ? "ebur128=peak=true:framelog=verbose" : "ebur128=framelog=verbose", "-f", "null", "-"});
    FfmpegFigures figures;
    // If ffmpeg cannot be started, ok stays false and the test that called it fails on that.
    if (!ffmpeg.waitForStarted())
        return figures;
    // Each frame is 4 bytes: two channels of two bytes.
    ffmpeg.write(reinterpret_cast<const char *>(samples), qint64(frames * 4));
    // Closing stdin ends the input, so ffmpeg can finish and print its summary.
    ffmpeg.closeWriteChannel();
    if (!ffmpeg.waitForFinished(60000))
        return figures;
    // section(..., -1) keeps only the text after the last "Summary:", so earlier per-frame lines
    // are not matched.
    const QString summary = QString::fromUtf8(ffmpeg.readAllStandardError()).section(QStringLiteral("Summary:"), -1);
    const auto figure = [&](const QString &label) {
        const QRegularExpressionMatch m = QRegularExpression(label + QStringLiteral(R"(:\s+(-?[\d.]+|-inf))")).match(summary);
        // A label that is not found gives NaN, which makes ok false.
        return m.hasMatch() ? m.captured(1).toDouble() : std::nan("");
    };
    figures.integrated = figure(QStringLiteral("I"));
    figures.range = figure(QStringLiteral("LRA"));
    // Without a true-peak run the peak is set to 0, so it cannot make ok false.
    figures.peak = truePeak ? figure(QStringLiteral("Peak")) : 0;
    figures.ok = !std::isnan(figures.integrated) && !std::isnan(figures.range) && !std::isnan(figures.peak);
    return figures;
}

// Programme-like sound: bursts of noise, each at its own level between -38
// and -14 dBFS RMS and 2 to 9 s long, with short pauses between some.
std::vector<std::int16_t> programme(double seconds)
{
    // A fixed seed makes the programme the same on every run, so the comparison with ffmpeg can be
    // repeated.
    std::mt19937 random(1770);
    std::uniform_real_distribution<double> level(-38, -14);
    std::uniform_real_distribution<double> length(2, 9);
    std::normal_distribution<double> noise(0, 1);
    std::vector<std::int16_t> samples;
    const auto total = std::size_t(seconds * rate);
    while (samples.size() / 2 < total) {
        // The noise has unit standard deviation, so scaling by rms gives the burst that RMS level
        // before clamping.
        const double rms = 32767 * std::pow(10.0, level(random) / 20);
        // The last burst is cut to what remains of `total`.
        const auto frames = std::min(std::size_t(length(random) * rate), total - samples.size() / 2);
        // About one burst in five is silence.
        const bool pause = random() % 5 == 0;
        for (std::size_t i = 0; i < frames; ++i)
            for (int channel = 0; channel < 2; ++channel)
                samples.push_back(pause ? 0 : std::int16_t(std::clamp(std::lround(rms * noise(random)), -32768L, 32767L)));
    }
    return samples;
}

} // namespace

// Lets QList<Tone> be used as a QTest data column.
Q_DECLARE_METATYPE(QList<Tone>)

class tst_Loudness : public QObject
{
    Q_OBJECT

private slots:
    // EBU Tech 3341's stationary cases.
    void integrated_data()
    {
        QTest::addColumn<QList<Tone>>("tones");
        QTest::addColumn<double>("lufs");
        QTest::newRow("sine -23 dBFS") << QList<Tone>{{20, -23}} << -23.0;
        QTest::newRow("sine -33 dBFS") << QList<Tone>{{20, -33}} << -33.0;
        // The -36 dBFS parts lie more than 10 LU below the mean and are gated out, so the result
        // stays at -23.
        QTest::newRow("gating -36/-23/-36") << QList<Tone>{{10, -36}, {60, -23}, {10, -36}} << -23.0;
    }
    void integrated()
    {
        QFETCH(QList<Tone>, tones);
        QFETCH(double, lufs);
        const auto meter = LoudnessMeter::create(rate, 2, false);
        QVERIFY(meter);
        feed(*meter, synthesise(tones));
        const LoudnessMeter::Figures file = meter->file();
        QVERIFY(file.integrated);
        QVERIFY2(std::abs(*file.integrated - lufs) <= 0.1, qPrintable(QString::number(*file.integrated)));
        // Even a steady tone must give a range value, not an empty one.
        QVERIFY(file.range);
    }

    void stationaryFigures()
    {
        const auto meter = LoudnessMeter::create(rate, 2, true);
        QVERIFY(meter);
        feed(*meter, synthesise({{10, -23}}));
        QVERIFY(meter->shortTerm());
        QCOMPARE_LE(std::abs(*meter->shortTerm() + 23), 0.1);
        const LoudnessMeter::Figures minute = meter->endMinute();
        // Every fed frame is counted: 10 × 48000 = 480000.
        QCOMPARE(minute.frames, std::uint64_t(10 * rate));
        for (const std::optional<double> &lufs : {minute.integrated, minute.momentaryMax, minute.shortTermMax}) {
            QVERIFY(lufs);
            QCOMPARE_LE(std::abs(*lufs + 23), 0.1);
        }
        QVERIFY(minute.samplePeak && minute.truePeak);
        // The sample peak is held to 0.01 because it is read straight from the samples; the true
        // peak is estimated, so it is held to 0.1.
        QCOMPARE_LE(std::abs(*minute.samplePeak + 23), 0.01);
        QCOMPARE_LE(std::abs(*minute.truePeak + 23), 0.1);
        QCOMPARE_LE(std::abs(*meter->file().peak() + 23), 0.1);
        // A steady tone has no range.
        QCOMPARE_LE(*meter->file().range, 0.5);
    }

    void silenceHasNoFigures()
    {
        const auto meter = LoudnessMeter::create(rate, 2, true);
        QVERIFY(meter);
        feed(*meter, synthesise({{65, -999}}));
        const LoudnessMeter::Figures minute = meter->endMinute();
        // Silence gives no value at all (an empty optional), not a very low number.
        QVERIFY(!minute.integrated);
        QVERIFY(!minute.momentaryMax);
        QVERIFY(!minute.shortTermMax);
        QVERIFY(!minute.samplePeak);
        QVERIFY(!minute.truePeak);
        QVERIFY(!meter->shortTerm());
        const LoudnessMeter::Figures file = meter->file();
        QVERIFY(!file.integrated);
        QVERIFY(!file.range);
        QVERIFY(!file.peak());
    }

    // Minutes measure on their own; the file takes them all, through the gate.
    void minutesAndFile()
    {
        const auto meter = LoudnessMeter::create(rate, 2, false);
        QVERIFY(meter);
        const std::vector<std::int16_t> samples = synthesise({{60, -33}, {60, -23}});
        // Frames 0 to 60 × rate go into the first minute; after endMinute the rest goes into the
        // second.
        feed(*meter, samples, 0, 60 * rate);
        const LoudnessMeter::Figures first = meter->endMinute();
        feed(*meter, samples, 60 * rate);
        const LoudnessMeter::Figures second = meter->endMinute();
        QCOMPARE_LE(std::abs(*first.integrated + 33), 0.1);
        QCOMPARE_LE(std::abs(*second.integrated + 23), 0.1);
        QCOMPARE_LE(std::abs(*first.shortTermMax + 33), 0.1);
        QCOMPARE_LE(std::abs(*first.samplePeak + 33), 0.01);
        QCOMPARE_LE(std::abs(*second.samplePeak + 23), 0.01);
        // Both halves pass the relative gate (-10 LU below their mean, -25.6).
        const double both = -23 + 10 * std::log10(0.55);
        QCOMPARE_LE(std::abs(*meter->file().integrated - both), 0.1);
        QCOMPARE_LE(std::abs(*meter->file().peak() + 23), 0.01);
        // 10 LU between the halves: the range sees it.
        QCOMPARE_GE(*meter->file().range, 9.0);
    }

    // A tone at a quarter of the rate, sampled 45 degrees off its crests,
    // peaks 3 dB above its samples.
    void truePeakBetweenSamples()
    {
        for (const bool truePeak : {false, true}) {
            const auto meter = LoudnessMeter::create(rate, 2, truePeak);
            QVERIFY(meter);
            // A 12 kHz tone started 45° on is sampled only at 0.707 of its crest. -6 dBFS then
            // reads about -9.0 dBFS at the samples, while its true peak is about -6.
            feed(*meter, synthesise({{5, -6, rate / 4.0, std::numbers::pi / 4}}));
            const LoudnessMeter::Figures minute = meter->endMinute();
            QCOMPARE_LE(std::abs(*minute.samplePeak + 9.03), 0.05);
            // The true peak is present only when the meter was created with true peak on.
            QCOMPARE(bool(minute.truePeak), truePeak);
            if (truePeak)
                QCOMPARE_LE(std::abs(*minute.truePeak + 6.0), 0.3);
        }
    }

    // Three minutes of programme-like sound, cut into minutes by the tap as a
    // recording is: each minute's loudness is what ffmpeg's ebur128 filter
    // makes of that minute's PCM, the file's range what it makes of the whole.
    void agreesWithFfmpeg()
    {
        const std::vector<std::int16_t> samples = programme(180);
        const auto tap = LoudnessTap::create(rate, 2, false);
        QVERIFY(tap);
        const std::int64_t startUs = 1781000040000000; // a whole minute
        // 9600-frame blocks are 200 ms each, with times in microseconds taken from the frame
        // position.
        for (std::size_t frame = 0; frame < samples.size() / 2; frame += 9600)
            tap->take(samples.data() + frame * 2, std::min<std::size_t>(9600, samples.size() / 2 - frame),
                      startUs + std::int64_t(frame) * 1000000 / rate);
        // finish closes the last minute, so all three minutes can be taken.
        tap->finish();
        const std::vector<LoudnessTap::Minute> minutes = tap->takeMinutes();
        QCOMPARE(minutes.size(), std::size_t(3));
        for (std::size_t i = 0; i < minutes.size(); ++i) {
            // startMs × 1000 turns it into microseconds; the minutes start 60,000,000 µs apart.
            QCOMPARE(minutes[i].startMs * 1000, startUs + std::int64_t(i) * 60000000);
            // Minute i starts at frame i × 60 × rate, which is twice that in samples.
            const FfmpegFigures ffmpeg = ffmpegEbur128(samples.data() + i * 60 * rate * 2, 60 * rate, false);
            QVERIFY2(ffmpeg.ok, "ffmpeg gave no summary");
            QVERIFY(minutes[i].figures.integrated);
            QVERIFY2(std::abs(*minutes[i].figures.integrated - ffmpeg.integrated) <= 0.2,
                     qPrintable(QStringLiteral("minute %1: %2 against ffmpeg's %3")
                                    .arg(i)
                                    .arg(*minutes[i].figures.integrated)
                                    .arg(ffmpeg.integrated)));
        }
        const FfmpegFigures whole = ffmpegEbur128(samples.data(), samples.size() / 2, false);
        QVERIFY(whole.ok);
        QVERIFY2(std::abs(*tap->file()->integrated - whole.integrated) <= 0.2,
                 qPrintable(QStringLiteral("%1 against %2").arg(*tap->file()->integrated).arg(whole.integrated)));
        // The range is allowed 1 LU of difference, looser than the 0.2 LU for integrated loudness.
        QVERIFY2(std::abs(*tap->file()->range - whole.range) <= 1.0,
                 qPrintable(QStringLiteral("LRA %1 against %2").arg(*tap->file()->range).arg(whole.range)));
        QCOMPARE_GE(whole.range, 5.0); // the bursts do vary
    }

    // A tone made to overshoot between its samples (a sixth of the rate,
    // started 45 degrees on, so no sample meets a crest): the true peak lies
    // above the sample peak, where ffmpeg's finds it.
    void truePeakAgreesWithFfmpeg()
    {
        // An 8 kHz tone started 45° on: no sample falls on a crest, so the true peak must rise
        // above the sample peak.
        const std::vector<std::int16_t> samples = synthesise({{5, -6, rate / 6.0, std::numbers::pi / 4}});
        const auto meter = LoudnessMeter::create(rate, 2, true);
        QVERIFY(meter);
        feed(*meter, samples);
        const LoudnessMeter::Figures minute = meter->endMinute();
        const FfmpegFigures ffmpeg = ffmpegEbur128(samples.data(), samples.size() / 2, true);
        QVERIFY(ffmpeg.ok);
        QCOMPARE_GE(*minute.truePeak, *minute.samplePeak + 0.25);
        QVERIFY2(std::abs(*minute.truePeak - ffmpeg.peak) <= 0.3,
                 qPrintable(QStringLiteral("%1 against ffmpeg's %2").arg(*minute.truePeak).arg(ffmpeg.peak)));
    }

    // The report gates whole minutes as BS.1770 gates blocks.
    void reportGatesMinutes_data()
    {
        QTest::addColumn<QList<double>>("minutes");
        QTest::addColumn<double>("lufs"); // below -200: none
        QTest::newRow("steady") << QList<double>{-23, -23, -23} << -23.0;
        // The -40 minute is more than 10 LU below the mean, so it is gated out and the result
        // stays at -23.
        QTest::newRow("a quiet minute gated out") << QList<double>{-23, -23, -23, -23, -40} << -23.0;
        // The same worked number as in minutesAndFile: both minutes pass, giving about -25.6.
        QTest::newRow("10 LU apart, both in") << QList<double>{-23, -33} << -23 + 10 * std::log10(0.55);
        // Both minutes are below the absolute gate, so no value is given, as with an empty list.
        QTest::newRow("below the absolute gate") << QList<double>{-75, -80} << -999.0;
        QTest::newRow("nothing") << QList<double>{} << -999.0;
    }
    void reportGatesMinutes()
    {
        QFETCH(QList<double>, minutes);
        QFETCH(double, lufs);
        const std::optional<double> got = LoudnessReport::integrated(minutes);
        QCOMPARE(bool(got), lufs > -200);
        if (got)
            QCOMPARE_LE(std::abs(*got - lufs), 0.01);
    }

    void refusesNoFormat()
    {
        // A zero rate or zero channels give no meter.
        QVERIFY(!LoudnessMeter::create(0, 2, false));
        QVERIFY(!LoudnessMeter::create(rate, 0, false));
    }

    // The tap cuts at the first frame captured at or after each minute's
    // start, by the capture's timing; a block without timing follows the one
    // before; a gap in the capture skips the minutes it spans.
    void tapCutsMinutes_data()
    {
        QTest::addColumn<QList<qint64>>("blocks"); // each block's first frame's capture time, ms after 12:00; -1 untimed
        QTest::addColumn<int>("blockFrames");
        QTest::addColumn<QList<qint64>>("minutes"); // start of each minute line, ms after 12:00
        QTest::addColumn<QList<qint64>>("frames");  // frames in each
        // The blocks are 4800 frames (100 ms). The five blocks from 59500 to 59900 give 24000
        // frames to minute 0; the blocks at 60000 and 60100 give 9600 to the next minute.
        QTest::newRow("across a minute") << QList<qint64>{59500, 59600, 59700, 59800, 59900, 60000, 60100} << 4800
                                         << QList<qint64>{0, 60000} << QList<qint64>{24000, 9600};
        // The block at 59950 is split: 50 ms (2400 frames) before the minute and 2400 after, which
        // with the next block gives 7200.
        QTest::newRow("block straddles") << QList<qint64>{59950, 60050} << 4800 << QList<qint64>{0, 60000}
                                         << QList<qint64>{2400, 7200};
        // Two untimed blocks with no timed block before them end up, with the timed one, in the
        // 120000 minute: 3 × 4800 = 14400.
        QTest::newRow("untimed start") << QList<qint64>{-1, -1, 120200} << 4800 << QList<qint64>{120000}
                                       << QList<qint64>{14400};
        // The untimed block is taken to follow on at 60050, so the split matches the straddling
        // row.
        QTest::newRow("untimed follows") << QList<qint64>{59950, -1} << 4800 << QList<qint64>{0, 60000}
                                         << QList<qint64>{2400, 7200};
        // The minutes at 60000 and 120000, inside the gap, are left out; no empty lines are made
        // for them.
        QTest::newRow("gap") << QList<qint64>{30000, 215000} << 4800 << QList<qint64>{0, 180000}
                             << QList<qint64>{4800, 4800};
        // A block ending exactly on the minute makes no empty minute after it.
        QTest::newRow("ends on the minute") << QList<qint64>{59900} << 4800 << QList<qint64>{0} << QList<qint64>{4800};
    }
    void tapCutsMinutes()
    {
        QFETCH(QList<qint64>, blocks);
        QFETCH(int, blockFrames);
        QFETCH(QList<qint64>, minutes);
        QFETCH(QList<qint64>, frames);
        const qint64 noonMs = QDateTime(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
        const auto tap = LoudnessTap::create(rate, 2, false);
        QVERIFY(tap);
        const std::vector<std::int16_t> samples = synthesise({{double(blockFrames) / rate, -23}});
        for (const qint64 block : blocks)
            tap->take(samples.data(), std::size_t(blockFrames),
                      block < 0 ? std::nullopt : std::optional<std::int64_t>((noonMs + block) * 1000));
        // There are no file figures until finish is called.
        QVERIFY(!tap->file());
        tap->finish();
        QVERIFY(tap->isFinished());
        const std::vector<LoudnessTap::Minute> got = tap->takeMinutes();
        QList<qint64> gotMinutes;
        QList<qint64> gotFrames;
        std::uint64_t total = 0;
        for (const LoudnessTap::Minute &minute : got) {
            gotMinutes.append(minute.startMs - noonMs);
            gotFrames.append(qint64(minute.figures.frames));
            total += minute.figures.frames;
        }
        QCOMPARE(gotMinutes, minutes);
        QCOMPARE(gotFrames, frames);
        // Every frame lands in exactly one minute.
        QCOMPARE(total, std::uint64_t(blocks.size()) * std::uint64_t(blockFrames));
        QVERIFY(tap->file());
        QCOMPARE(tap->file()->frames, total);
        // takeMinutes hands over the minutes, so a second call returns nothing.
        QVERIFY(tap->takeMinutes().empty());
    }

    // The hourly cut ends one file on the hour's first frame and begins the
    // next on it: the hour's minutes are each in one file, none twice.
    void cutLosesNoMinute()
    {
        const qint64 hourUs = QDateTime(QDate(2026, 12, 12), QTime(13, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
        const auto before = LoudnessTap::create(rate, 2, false);
        const auto after = LoudnessTap::create(rate, 2, false);
        QVERIFY(before && after);
        const std::vector<std::int16_t> samples = synthesise({{0.1, -23}});
        // From 45 s before the hour to 75 s after, in 100 ms blocks, each in the file its time belongs to.
        for (qint64 us = hourUs - 45000000; us < hourUs + 75000000; us += 100000)
            (us < hourUs ? before : after)->take(samples.data(), 4800, us);
        before->finish();
        after->finish();
        // [file, minute's start in s from the hour, seconds in it]
        QList<QList<qint64>> all;
        for (const auto &tap : {before, after})
            for (const LoudnessTap::Minute &minute : tap->takeMinutes())
                all.append({tap == before ? 1 : 2, (minute.startMs * 1000 - hourUs) / 1000000,
                            qint64(minute.figures.frames) / rate});
        // The first file keeps 45 s of the minute before the hour; the second has the full hour's
        // first minute and 15 s of the next.
        QCOMPARE(all, (QList<QList<qint64>>{{1, -60, 45}, {2, 0, 60}, {2, 60, 15}}));
    }

    void shortTermReachesOtherThreads()
    {
        const auto tap = LoudnessTap::create(rate, 2, false);
        QVERIFY(tap);
        QVERIFY(!tap->shortTerm());
        const std::vector<std::int16_t> samples = synthesise({{4, -14}});
        // Without timing, the short-term figure is still updated.
        tap->take(samples.data(), samples.size() / 2, std::nullopt);
        QVERIFY(tap->shortTerm());
        QCOMPARE_LE(std::abs(*tap->shortTerm() + 14), 0.1);
        QCOMPARE_LE(std::abs(*tap->takePeak() + 14), 0.01);
        // takePeak returns the peak since the last call and then resets: a second call gives
        // nothing, and the quiet tone then reports -40.
        QVERIFY(!tap->takePeak());
        const std::vector<std::int16_t> quiet = synthesise({{1, -40}});
        tap->take(quiet.data(), quiet.size() / 2, std::nullopt);
        QCOMPARE_LE(std::abs(*tap->takePeak() + 40), 0.01);
    }

    void lines_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("truePeak");
        QTest::newRow("loud") << false << false;
        QTest::newRow("loud, true peak") << false << true;
        QTest::newRow("silent") << true << false;
        QTest::newRow("silent, true peak") << true << true;
    }
    void lines()
    {
        QFETCH(bool, silent);
        QFETCH(bool, truePeak);
        LoudnessMeter::Figures figures;
        if (!silent) {
            // JSON keeps one decimal: -23.04 becomes -23 and -21.56 becomes -21.6, and -20.26
            // comes back as -20.3.
            figures.integrated = -23.04;
            figures.momentaryMax = -20.26;
            figures.shortTermMax = -21.56;
            figures.samplePeak = -3.01;
            if (truePeak)
                figures.truePeak = -2.44;
        }
        // The minute's +07:00 offset must survive the round trip in the written string.
        const QDateTime minute(QDate(2026, 12, 12), QTime(14, 5), QTimeZone(7 * 3600));
        const LoudnessLine line = LoudnessLine::of(2, QStringLiteral("2026-12-12/2_140000.mp3"), minute, figures, truePeak);
        const QByteArray json = line.toJson();
        QVERIFY(!json.contains('\n'));
        QVERIFY(json.contains("\"minute\":\"2026-12-12T14:05:00.000+07:00\""));
        QCOMPARE(json.contains("\"true_peak\""), truePeak);
        QCOMPARE(json.contains("\"integrated\":null"), silent);
        if (!silent)
            QVERIFY(json.contains("\"integrated\":-23") && json.contains("\"short_term_max\":-21.6"));
        const std::optional<LoudnessLine> back = LoudnessLine::fromJson(json);
        QVERIFY(back);
        QCOMPARE(back->minute, minute);
        QCOMPARE(back->truePeakMeasured, truePeak);
        QCOMPARE(bool(back->integrated), !silent);
        if (!silent)
            QCOMPARE(*back->momentaryMax, -20.3);

        // The ledger's close line carries the file's figures the same way.
        LedgerLine close;
        close.event = LedgerLine::Event::Close;
        close.logger = 2;
        close.file = line.file;
        close.rate = rate;
        close.channels = 2;
        close.loudnessMeasured = true;
        close.loudness = figures.integrated;
        close.loudnessRange = silent ? std::nullopt : std::optional<double>(4.0);
        // peak() prefers the true peak when present: -2.44 gives -2.4, otherwise the sample peak
        // -3.01 gives -3.0.
        close.peak = figures.peak();
        const QByteArray closeJson = close.toJson();
        QCOMPARE(closeJson.contains("\"loudness\":null"), silent);
        const std::optional<LedgerLine> closeBack = LedgerLine::fromJson(closeJson);
        QVERIFY(closeBack && closeBack->loudnessMeasured);
        QCOMPARE(bool(closeBack->loudness), !silent);
        if (!silent)
            QCOMPARE(*closeBack->peak, truePeak ? -2.4 : -3.0);
    }

    void badLines_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("torn") << QByteArray("{\"logger\":1,\"file\":\"2026-12-12/1_1");
        QTest::newRow("no minute") << QByteArray("{\"logger\":1,\"file\":\"a.mp3\",\"integrated\":-23}");
        QTest::newRow("no logger") << QByteArray("{\"file\":\"a.mp3\",\"minute\":\"2026-12-12T14:05:00.000+07:00\"}");
        QTest::newRow("array") << QByteArray("[1]");
    }
    void badLines()
    {
        QFETCH(QByteArray, json);
        QString error;
        // Each bad line is rejected and the reason is written to the error string.
        QVERIFY(!LoudnessLine::fromJson(json, &error));
        QVERIFY(!error.isEmpty());
    }

    void settings_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("truePeak");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("tolerance");
        QTest::addColumn<int>("complaints");
        // An empty section gives the defaults, with no complaints.
        QTest::newRow("none") << QString() << true << false << -23 << 2 << 0;
        QTest::newRow("set") << "Enabled=0\nTruePeak=1\nTarget=-16\nTolerance=1\n" << false << true << -16 << 1 << 0;
        // Each of the four bad values falls back to its default and adds one complaint line.
        QTest::newRow("bad") << "Enabled=yes\nTruePeak=2\nTarget=-99\nTolerance=x\n" << true << false << -23 << 2 << 4;
    }
    void settings()
    {
        QFETCH(QString, section);
        QFETCH(bool, enabled);
        QFETCH(bool, truePeak);
        QFETCH(int, target);
        QFETCH(int, tolerance);
        QFETCH(int, complaints);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The rows go under a [Loudness] header in a fresh config.ini in a temporary folder.
        file.write("[Loudness]\n" + section.toUtf8());
        file.close();
        QStringList lines;
        const LoudnessSettings settings = LoudnessSettings::load(IniFile(path), &lines);
        QCOMPARE(settings.Enabled, enabled);
        QCOMPARE(settings.TruePeak, truePeak);
        QCOMPARE(settings.Target, target);
        QCOMPARE(settings.Tolerance, tolerance);
        QCOMPARE(lines.size(), complaints);
    }
};

QTEST_GUILESS_MAIN(tst_Loudness)
#include "tst_loudness.moc"
