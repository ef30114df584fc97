#pragma once

class QWidget;

// Makes a top-level widget, whose layout is already set up, a fixed single-frame form:
// title bar with system menu, minimize and close but no maximize, the size it has now
// and no other, centred on its screen when first shown. It also gives the form font
// "Tahoma" fallbacks for machines without it, CJK included, so that Chinese captions
// render instead of showing empty boxes.
void SetUpFixedForm(QWidget &form);
