// The product's own pictures, rendered from the SVG drawings beside this file when the
// program was built: the splash picture, the about box's picture and the window icon.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace lecterna {

// 400 x 267: the splash window's picture.
QPixmap SplashPicture();
// 487 x 267: the about box's picture.
QPixmap AboutPicture();
// The program's window icon, the splash's emblem at several sizes.
QIcon ProgramIcon();

}  // namespace lecterna
