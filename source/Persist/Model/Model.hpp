#pragma once

#include "Platform/Store/Model.hpp"

namespace persist {

// The model "main" with its versions in chain order, "1.0.0" … "2.6.0". Built once.
const platform::store::ModelChain& mainModel();

// The current version's entities.
platform::store::EntityDescription mediaEntity();
platform::store::EntityDescription sharingEntity();
platform::store::EntityDescription integrationEntity();

}
