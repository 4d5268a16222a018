#pragma once

namespace tavro {

// A user action or chore made with its inputs, that does its work in `execute()`.
class Command {
public:
    virtual ~Command() = default;
    virtual void execute() = 0;
};

}
