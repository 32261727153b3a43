#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

// A fixed drop-down list whose items carry a number: the shown texts in list
// order and the value behind each. Positions count from 0; -1 is "none".
class ChoiceList
{
public:
    using Item = std::pair<QString, int>;

    ChoiceList(std::initializer_list<Item> items);
    // Each value shown through `format` ("%1 Kbps").
    ChoiceList(std::initializer_list<int> values, const QString &format);

    int size() const { return int(m_items.size()); }
    QStringList titles() const;
    int value(int position) const { return m_items.at(position).second; }
    // The position of `value`, or -1 when no item carries it.
    int indexOfValue(int value) const;
    // The value at `position`, or `fallback` when the position holds no item.
    int valueOr(int position, int fallback) const;

private:
    QList<Item> m_items;
};
