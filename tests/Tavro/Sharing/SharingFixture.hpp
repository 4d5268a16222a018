#pragma once

#include "Integration/Fakes/FakeServices.hpp"
#include "Integration/Integration/Deployment.hpp"
#include "Persist/Model/DataStack.hpp"
#include "Platform/Store/DataStack.hpp"
#include "Platform/Store/SecretStore.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <memory>

namespace sharingtest {

// The library store in `home` (Main.sqlite, secrets in config/Secrets.json), made the
// default stack. The caller clears both again.
inline std::shared_ptr<platform::store::DataStack> openLibraryStore(const support::TemporaryDirectory& home)
{
    platform::store::SecretStore::setSharedBackend(platform::store::SecretStore::fileBackend(home.file("config/Secrets.json")));
    auto stack = persist::DataStack::mainStack();
    stack->addStorageAndWait(persist::DataStack::mainStore(home.file("Main.sqlite")));
    platform::store::DataStack::setDefaultStack(stack);
    return stack;
}

// Every cloud service's endpoints at the loopback fakes. The caller restores the
// empty deployment.
inline void deployFakes(const fakes::FakeDropbox& dropbox, const fakes::FakeGoogleDrive& google, const fakes::FakeImgur& imgur)
{
    integration::Deployment deployment;
    deployment.dropbox = { { "dk", "ds" }, dropbox.baseURL(), dropbox.baseURL(), dropbox.baseURL(), dropbox.baseURL() };
    deployment.googleDrive = { { "gk", "gs" }, google.baseURL(), google.baseURL() };
    deployment.imgur = { { "ik", "is" }, imgur.baseURL() };
    integration::Deployment::setCurrent(deployment);
}

}
