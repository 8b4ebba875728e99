#pragma once

#include <QString>
#include <QStringView>

namespace velmora {

// Another player's text (a name, a biography, a message) as it is shown and spoken: without
// the controls that reorder or hide what follows (bidirectional embeddings, overrides and
// isolates, direction marks) and without control characters; line breaks and tabs become
// blanks.
QString plainText(QStringView text);

} // namespace velmora
