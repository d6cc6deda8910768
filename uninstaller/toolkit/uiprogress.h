#pragma once

#include "uibase.h"

// A rounded progress bar over a grey track.
class UIProgress : public UIBase
{
public:
    void Paint(Gdiplus::Graphics& graphics) override;

    // Width in pixels of the filled part for the current value.
    int BarWidth() const;

    int value = 0; // percent, 0 to 100
};
