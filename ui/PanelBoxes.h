#pragma once

#include "widgets/box/Box.h"

/** The panel's sprite boxes that more than one widget shares. */
struct PanelBoxes
{
    /** The "fonts" box (the label typefaces): opened once on first use, kept until exit; an
        empty box when its file is missing or damaged. */
    static vq::box::Box* getFontsBox();

    /** The "scribble" box (the note tape and the note typeface), made the same way. */
    static vq::box::Box* getScribbleBox();
};
