// The screenshot: the whole screen as a 24-bit BMP file named from the time of day.
#pragma once

void TakeScreenshot();
