#pragma once

#include <QDateTime>
#include <QString>

// The pure rules behind the file browser's text boxes and list: the file name made from a title,
// the characters each box accepts, and the creation date of a recording as text.

// Title to file name: words joined with a capital at the start of each ("my first song" gives
// "MyFirstSong"). Letters A to Z and a to z are kept; digits, punctuation and anything else are
// dropped, and the letter after such a character is not capitalised ("take 2" gives "Take").
QString FilenameFromTitle(const QString &title);

// Key filters: the character code the box should receive, or 0 to discard the key. Backspace (8)
// and Enter (13) always pass, so editing and the dialog's default button keep working.
int FilterTitleKey(int keyAscii);
// As FilterTitleKey, and "." also passes, for the extension.
int FilterFilenameKey(int keyAscii);

// A recording's DateCreated, days since 30 December 1899 00:00 with the time of day as the
// fraction, as a local date and time. Before that day the whole days count backwards while the
// fraction still counts forwards from midnight (-1.25 is 29 December 1899 06:00).
QDateTime DateTimeFromSerial(double serial);
// The same as text in the user's locale (short date and time).
QString DateTextFromSerial(double serial);
