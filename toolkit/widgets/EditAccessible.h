#pragma once
// The edits (TEdit, TDBEdit) as assistive technology sees them.

// Installs, once, the accessible interface that edits a TEdit's or a
// TDBEdit's text as the user's own edits do.
void installEditAccessible();
