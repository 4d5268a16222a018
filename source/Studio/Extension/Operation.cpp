#include "Studio/Extension/Operation.hpp"

namespace studio {

using platform::reactive::NoError;
using platform::reactive::Unit;

platform::reactive::Signal<Unit, NoError> operationDidCancel(const std::shared_ptr<platform::foundation::Operation>& operation)
{
    using Signal = platform::reactive::Signal<Unit, NoError>;
    if (!operation)
        return Signal::empty();
    std::weak_ptr<platform::foundation::Operation> weakOperation = operation;
    return Signal::make([&](const Signal::ObserverType& input) -> platform::reactive::DisposablePtr {
        // The operation keeps the observation, and with it the only input: the
        // signal is interrupted when the operation goes away.
        auto token = operation->addObserver([input](platform::foundation::Operation& observed, std::string_view key, bool isPrior) {
            if (!isPrior && key == "isCancelled" && observed.isCancelled())
                input.send(Unit {});
        });
        return platform::reactive::ActionDisposable::make([weakOperation, token] {
            if (auto live = weakOperation.lock())
                live->removeObserver(token);
        });
    });
}

}
