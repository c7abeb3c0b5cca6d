#pragma once
// The toolbar order shared by the working windows.

class QWidget;

// Lays a toolbar's child widgets out from the left by their "Tag" property (0, 1, ...):
// visible ones take their width, hidden ones none; tags out of range and repeated tags
// keep their places. A control without a "Tag" property counts as Tag 0.
void OrdenaBotoesToolBar(QWidget* toolBar);
