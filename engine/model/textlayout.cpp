#include "engine/model/textlayout.h"

namespace vexil {

CvxTextLayoutBase::~CvxTextLayoutBase() = default;

}  // namespace vexil
