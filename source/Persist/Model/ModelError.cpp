#include "Persist/Model/ModelError.hpp"

namespace persist {

std::string ModelError::description() const
{
    switch (m_kind) {
    case Kind::cannotCreate:
        return "ModelError.cannotCreate";
    case Kind::cannotEdit:
        return "ModelError.cannotEdit";
    case Kind::cannotFetch:
        return "ModelError.cannotFetch";
    }
    return "ModelError";
}

}
