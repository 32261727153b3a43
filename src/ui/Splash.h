#pragma once

#include <QString>

class TfrmSplash;

// The one splash window of the program, if any.
class Splash
{
public:
    static void ShowSplash(const QString &text);
    static void SetSplashText(const QString &text);
    static void SetSplashTextAndWait(const QString &text, int milliseconds);
    static void HideSplash();
    static void CloseSplash();

    static TfrmSplash *window();
};
