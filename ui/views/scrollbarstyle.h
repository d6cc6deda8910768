#pragma once

#include <QString>

// The thin vertical scroll bar of the result lists: an 8-pixel translucent
// handle on a transparent groove, with small arrow images at both ends.
QString ResultScrollBarStyleSheet();
