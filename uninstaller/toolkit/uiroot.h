#pragma once

#include "uibase.h"

// Root of a window's element tree; knows its window.
class UIRoot : public UIBase
{
public:
    void Paint(Gdiplus::Graphics& graphics) override;

    Widget* window = nullptr;
    // 1: white page, "back" unscaled at the top left, thin blue frame.
    BYTE plainBackground = 0;

protected:
    Widget* OwnWidget() override { return window; }
};
