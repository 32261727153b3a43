/*
 * Adds each choice's title with its value as item data, then clears the selection with index -1.
 */
#include "ChoiceCombo.h"

#include "recording/ChoiceList.h"

ChoiceCombo::ChoiceCombo(const ChoiceList &choices, QWidget *parent)
    : QComboBox(parent)
{
    for (int i = 0; i < choices.size(); ++i)
        addItem(choices.titles().at(i), choices.value(i));
    setCurrentIndex(-1);
}
