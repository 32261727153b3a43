/*
 * Paints the segment meter and keeps its painting cheap. setPosition moves m_displayed, and the
 * number of lit segments is worked out from it. Only the span of segments that changed is marked
 * for repaint. The range and zone setters clamp their inputs so that min ≤ max and yellow ≤ red
 * always hold, and paintEvent rebuilds the colour caches when the segment count no longer matches.
 */
#include "LevelBar.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr int kBevel = 1;         // sunken frame
constexpr int kPadding = 1;       // black between frame and segments
constexpr int kSegmentWidth = 4;
constexpr int kSegmentGap = 1;
// 5 pixels from one segment's left edge to the next.
constexpr int kSegmentPitch = kSegmentWidth + kSegmentGap;
constexpr double kUnlitBrightness = 0.28;

const QColor kFrameLight(0x40, 0x40, 0x40);

QColor mix(const QColor &from, const QColor &to, double t)
{
    // Straight-line mixing on each channel: t = 0 gives `from`, t = 1 gives `to`.
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

QColor dimmed(const QColor &colour)
{
    // An unlit segment shows 28% of its lit colour, mixed toward black.
    return mix(Qt::black, colour, kUnlitBrightness);
}

} // namespace

LevelBar::LevelBar(QWidget *parent)
    : QWidget(parent)
{
    // Every pixel is painted, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Fixed height and stretchy width, so the segment count follows the width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LevelBar::setMinValue(int value)
{
    // Raising the minimum past the maximum drags the maximum along.
    setRange(value, qMax(value, m_max));
}

void LevelBar::setMaxValue(int value)
{
    setRange(qMin(value, m_min), value);
}

void LevelBar::setRange(int min, int max)
{
    m_min = min;
    m_max = max;
    // Both the target and the drawn level are pulled into the new range.
    m_position = qBound(m_min, m_position, m_max);
    m_displayed = qBound(m_min, m_displayed, m_max);
    update();
}

void LevelBar::setDecay(double decay)
{
    m_decay = qBound(0.0, decay, 1.0);
}

void LevelBar::setYellowZoneStart(double fraction)
{
    m_yellowStart = qBound(0.0, fraction, 1.0);
    m_redStart = qMax(m_redStart, m_yellowStart);
    // Emptying the cache makes the next paint rebuild it for the new zones.
    m_litColours.clear();
    update();
}

void LevelBar::setRedZoneStart(double fraction)
{
    m_redStart = qBound(0.0, fraction, 1.0);
    m_yellowStart = qMin(m_yellowStart, m_redStart);
    m_litColours.clear();
    update();
}

void LevelBar::setPosition(int position)
{
    m_position = qBound(m_min, position, m_max);
    if (m_position >= m_displayed) {
        setDisplayed(m_position);
        return;
    }
    const qint64 gap = qint64(m_displayed) - m_position;
    // For example, with a drawn level of 1000, a new position of 0 and decay 0.2, the steps give
    // 800, 640 and so on. Rounding up means a gap of 1 still closes. With decay 0 the step is 0
    // and the peak holds. Working in 64 bits keeps the gap from overflowing on extreme ranges.
    const auto step = qint64(std::ceil(double(gap) * m_decay));
    setDisplayed(int(m_displayed - step));
}

void LevelBar::setDisplayed(int displayed)
{
    const int litBefore = litSegments();
    m_displayed = displayed;
    const int litNow = litSegments();
    // Only the segments that turned on or off are repainted.
    if (litNow != litBefore)
        update(segmentSpan(qMin(litBefore, litNow), qMax(litBefore, litNow)));
}

QRect LevelBar::segmentArea() const
{
    return rect().adjusted(kBevel + kPadding, kBevel + kPadding, -(kBevel + kPadding), -(kBevel + kPadding));
}

int LevelBar::firstSegmentX() const
{
    // Centred, so that the leftover pixels split evenly on both sides.
    const QRect area = segmentArea();
    // At width 240, the area is 236 wide and holds 47 segments that use 234 pixels, so the first
    // starts 1 pixel in.
    return area.left() + (area.width() - (segmentCount() * kSegmentPitch - kSegmentGap)) / 2;
}

QRect LevelBar::segmentSpan(int first, int end) const
{
    const QRect area = segmentArea();
    const int x = firstSegmentX() + first * kSegmentPitch;
    return {x, area.top(), (end - first) * kSegmentPitch - kSegmentGap, area.height()};
}

int LevelBar::segmentCount() const
{
    const int room = width() - 2 * (kBevel + kPadding);
    // The gap is added because the last segment has none after it: (236 + 1) / 5 = 47.
    return room < kSegmentWidth ? 0 : (room + kSegmentGap) / kSegmentPitch;
}

int LevelBar::litSegments() const
{
    const qint64 range = qint64(m_max) - m_min;
    if (range <= 0)
        return 0;
    // Rounded up: any signal at all lights the first segment.
    const qint64 level = qint64(m_displayed) - m_min;
    // Ceiling division. With range 32768 and 47 segments, a level of 1 lights 1 segment and the
    // full range lights all 47.
    return int((level * segmentCount() + range - 1) / range);
}

void LevelBar::rebuildColours() const
{
    const int count = segmentCount();
    m_litColours.resize(std::size_t(count));
    m_unlitColours.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        // Each segment's colour is taken at its centre, as a fraction of the width. A zone start
        // of 0 or a red start of 1 never leads to dividing by zero, because `at` is always above 0
        // and below 1.
        const double at = (i + 0.5) / count;
        QColor colour;
        if (at < m_yellowStart)
            colour = mix(QColor(0x00, 0x80, 0x00), QColor(0x00, 0xff, 0x00), at / m_yellowStart);
        else if (at < m_redStart)
            colour = mix(QColor(0x80, 0x80, 0x00), QColor(0xff, 0xff, 0x00),
                         (at - m_yellowStart) / (m_redStart - m_yellowStart));
        else
            colour = mix(QColor(0x80, 0x00, 0x00), QColor(0xff, 0x00, 0x00),
                         (at - m_redStart) / (1.0 - m_redStart));
        m_litColours[std::size_t(i)] = colour;
        m_unlitColours[std::size_t(i)] = dimmed(colour);
    }
}

QSize LevelBar::sizeHint() const
{
    return {240, 12};
}

QSize LevelBar::minimumSizeHint() const
{
    // Room for the frame plus 8 segments (44 pixels) across and 2 pixels of segment height.
    return {2 * (kBevel + kPadding) + 8 * kSegmentPitch, 2 * (kBevel + kPadding) + 2};
}

void LevelBar::paintEvent(QPaintEvent *event)
{
    const int count = segmentCount();
    // A resize that changes the segment count rebuilds the colours here.
    if (m_litColours.size() != std::size_t(count))
        rebuildColours();

    QPainter painter(this);
    const QRect dirty = event->rect();
    const QRect frame = rect();
    // Sunken: the black background is the shadowed top and left edge.
    painter.fillRect(dirty, Qt::black);
    painter.fillRect(QRect(frame.left(), frame.bottom(), frame.width(), 1), kFrameLight);
    painter.fillRect(QRect(frame.right(), frame.top(), 1, frame.height()), kFrameLight);

    const QRect area = segmentArea();
    const int left = firstSegmentX();
    // Only the segments that meet the dirty rectangle are drawn; the clamps keep the range inside
    // 0..count-1.
    const int first = qMax(0, (dirty.left() - left) / kSegmentPitch);
    const int last = qMin(count - 1, (dirty.right() - left) / kSegmentPitch);
    const int lit = litSegments();
    for (int i = first; i <= last; ++i) {
        const std::size_t at = std::size_t(i);
        painter.fillRect(QRect(left + i * kSegmentPitch, area.top(), kSegmentWidth, area.height()),
                         i < lit ? m_litColours[at] : m_unlitColours[at]);
    }
}
