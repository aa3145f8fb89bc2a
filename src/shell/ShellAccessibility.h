#pragma once

class QLabel;
class QString;

// What screen readers see of the window's own containers and read-outs. Qt shows a plain widget
// as a nameless "filler"; the panels, the track strip, its columns and the pictures are groups
// (or pictures) with the names given them, so a screen reader can say where the user is.
namespace ShellAccessibility {

void install();

// A read-out whose text alone says nothing until it shows something (the time counter before
// the first run): its name is `name` followed by the text, or `name` alone while it is empty.
void nameReadout(QLabel *label, const QString &name);

} // namespace ShellAccessibility
