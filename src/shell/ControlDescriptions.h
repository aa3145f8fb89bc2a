#pragma once

class QWidget;

// Gives every named control of the window an accessible name (the words on it, else its tool tip,
// else its name) and, where it has one, its instant help text as accessible description, so a
// screen reader says of each control what the help area shows for it. Labels keep their text as
// their name. Indexed controls ("chRecord_3") share the text of their kind and are named with
// their track.
void describeControls(QWidget *window);
