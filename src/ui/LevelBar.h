#pragma once

#include <QColor>
#include <QWidget>

#include <vector>

// Horizontal LED-segment level meter. The level rises at once and falls
// smoothly, so short peaks stay readable although the meter is fed only every
// few tens of milliseconds. Three colour zones run from low to high: green to
// lime, olive to yellow, maroon to red; unlit segments show a dim version of
// their zone's colour.
class LevelBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(int position READ position WRITE setPosition)
    Q_PROPERTY(double decay READ decay WRITE setDecay)
    Q_PROPERTY(double yellowZoneStart READ yellowZoneStart WRITE setYellowZoneStart)
    Q_PROPERTY(double redZoneStart READ redZoneStart WRITE setRedZoneStart)

public:
    explicit LevelBar(QWidget *parent = nullptr);

    int minValue() const { return m_min; }
    int maxValue() const { return m_max; }
    void setMinValue(int value);  // raises maxValue if needed
    void setMaxValue(int value);  // lowers minValue if needed

    int position() const { return m_position; }
    // The level as drawn: equal to position() except while a fall is decaying.
    int displayedPosition() const { return m_displayed; }

    // Fraction of the gap between the shown level and a lower new position that
    // one update closes, in [0, 1]: 1 falls at once, 0 holds the peak.
    double decay() const { return m_decay; }
    void setDecay(double decay);

    // Zone boundaries as fractions of the range; redZoneStart >= yellowZoneStart.
    double yellowZoneStart() const { return m_yellowStart; }
    double redZoneStart() const { return m_redStart; }
    void setYellowZoneStart(double fraction);
    void setRedZoneStart(double fraction);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // One meter update: clamps to the range, then rises at once or falls by
    // ceil((shown - new) * decay), rounded up so that a fall always arrives.
    void setPosition(int position);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int segmentCount() const;
    int litSegments() const;
    QRect segmentArea() const;
    int firstSegmentX() const;
    QRect segmentSpan(int first, int end) const; // segments [first, end)
    void setRange(int min, int max);
    void setDisplayed(int displayed);
    void rebuildColours() const;

    int m_min = 0;
    int m_max = 32768;
    int m_position = 0;
    int m_displayed = 0;
    double m_decay = 0.2;
    double m_yellowStart = 0.6;
    double m_redStart = 0.85;

    // Per-segment colours, rebuilt only when the segment count or the zones
    // change, so that painting at the meter rate allocates nothing.
    mutable std::vector<QColor> m_litColours;
    mutable std::vector<QColor> m_unlitColours;
};
