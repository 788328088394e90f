// A command signature: the argument layout of indirect execution and the internal compute programs it
// prepares at creation. Its construction and teardown come with the indirect-execution code; until
// then the constructor refuses with E_NOTIMPL.
#pragma once

namespace VANTO {

class Device;

class alignas(16) CommandSignature {
public:
    CommandSignature(Device& device, const void* description, void* handleMemory);
    void* HandleMemory() const { return handleMemory_; }

private:
    void* handleMemory_;
};

}  // namespace VANTO
