#pragma once

#include "uibase.h"

// A line of text.
class UIStatic : public UIBase
{
public:
    void Paint(Gdiplus::Graphics& graphics) override;

    std::wstring text;
    int horizontalAlignment = 0; // Gdiplus::StringAlignment
    int lineAlignment = 0;       // Gdiplus::StringAlignment
    int fontSize = 12;           // pixels
    int fontStyle = 0;           // Gdiplus::FontStyle
    Gdiplus::ARGB colour = 0xFF000000;
};
