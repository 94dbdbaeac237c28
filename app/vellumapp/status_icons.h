// The tray pictures: the status table that picks an icon from the decoder
// toggles, and the pictures themselves, drawn at run time so every state has a
// clearly different colour and glyph.
#pragma once

#include <QIcon>
#include <QImage>

namespace vellumapp {

// Status icon for the toggles QR, spare, linear and PDF417 (each 0 or 1),
// checked in the table's order: 136, 132, 130, 134, 130, else 135.
int ChooseStatusIcon(int qr, int spare, int linear, int pdf417);

// True for the icon numbers the application draws (128 and 130..136).
bool IsKnownIcon(int id);

// The picture of icon `id` at `size` x `size` pixels; an unknown id gives a
// null image.
QImage DrawIconImage(int id, int size);

// All sizes the tray and the window title may ask for.
QIcon LoadAppIcon(int id);

}  // namespace vellumapp
