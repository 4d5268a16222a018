#include "Integration/Extension/Responded.hpp"

namespace integration {

platform::reactive::Signal<Data, platform::network::HttpError> responded(const std::shared_ptr<platform::network::DataRequest>& request)
{
    auto pipe = platform::reactive::Signal<Data, platform::network::HttpError>::pipe();
    request->response(platform::network::mainQueue(), [input = pipe.input](const platform::network::HttpResponse& response) {
        if (response.error) {
            input.sendFailed(*response.error);
            return;
        }
        if (response.body)
            input.send(*response.body);
        input.sendCompleted();
    });
    return pipe.output;
}

}
