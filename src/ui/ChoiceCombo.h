#pragma once

#include <QComboBox>

class ChoiceList;

// A drop-down list of fixed items, each carrying its number, filled from a
// choice table. Starts with nothing selected.
class ChoiceCombo : public QComboBox
{
    Q_OBJECT
public:
    ChoiceCombo(const ChoiceList &choices, QWidget *parent);
};
