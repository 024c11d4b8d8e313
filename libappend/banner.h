// The notice lines that both programs print in their banners.
#pragma once

#define KORVANE_NOTICE_LINE_1 "\n  Part of the Korvane add-on tools, version 1.0."
#define KORVANE_NOTICE_LINE_2 "\n  Copyright (c) the Korvane add-on tools authors."
