/*
 * Keeps items in the order given. Lookups are linear scans, and the first item carrying a value
 * wins when values repeat.
 */
#include "ChoiceList.h"

ChoiceList::ChoiceList(std::initializer_list<Item> items)
    : m_items(items)
{
}

ChoiceList::ChoiceList(std::initializer_list<int> values, const QString &format)
{
    for (const int v : values)
        m_items.append({format.arg(v), v});
}

QStringList ChoiceList::titles() const
{
    QStringList out;
    for (const Item &item : m_items)
        out.append(item.first);
    return out;
}

int ChoiceList::indexOfValue(int value) const
{
    for (int i = 0; i < size(); ++i) {
        if (m_items.at(i).second == value)
            return i;
    }
    return -1;
}

int ChoiceList::valueOr(int position, int fallback) const
{
    // A negative position or one past the end returns the fallback instead of reaching at().
    return position >= 0 && position < size() ? value(position) : fallback;
}
