#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Types/SnapLocation.h"

#include <QMetaType>

// The design values that travel in the model manager's signals, known to Qt's meta-type system before any
// signal uses them, so that queued connections can copy them.
Q_DECLARE_METATYPE(KALTO::UUID)
Q_DECLARE_METATYPE(KALTO::Buffer<KALTO::UUID>)
Q_DECLARE_METATYPE(KALTO::SnapLocation)
