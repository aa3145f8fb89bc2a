#pragma once

#include <QString>

// Turns a file name into a display title: "MyFirstSong.ovw" gives "My First Song". A space goes
// before each capital A to Z; small letters, digits and single spaces are kept; everything from
// the first full stop on is dropped, and so is any other character. Give it the name only: a
// directory part would be read as part of the title.
QString TitleFromFileName(const QString &name);
