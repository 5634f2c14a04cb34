#pragma once

#include "MorseMachine/MachineCommand.h"

#include <vector>

namespace kestrune {

// Where the instrument hands its machine page commands. Main thread only. send() takes the batch
// and returns without waiting for the page; batches are applied in the order sent, the commands
// of a batch in list order. An implementation may hold commands back while its page is not
// ready; after the page reports ready the owner sends the whole state again.
class MachineDriving {
public:
    virtual ~MachineDriving() = default;
    virtual void send(const std::vector<MachineCommand>& commands) = 0;
};

// A machine with no page: every batch is dropped.
class InertMachine final : public MachineDriving {
public:
    void send(const std::vector<MachineCommand>&) override {}
};

// Keeps every batch, in the order sent, for an owner that wants to see what would have reached
// the page. Main thread only.
class RecordingMachine final : public MachineDriving {
public:
    void send(const std::vector<MachineCommand>& commands) override {
        m_batches.push_back(commands);
    }

    const std::vector<std::vector<MachineCommand>>& batches() const { return m_batches; }
    // Every command sent, batches joined in order.
    std::vector<MachineCommand> commands() const {
        std::vector<MachineCommand> all;
        for (const auto& batch : m_batches) {
            all.insert(all.end(), batch.begin(), batch.end());
        }
        return all;
    }
    void clear() { m_batches.clear(); }

private:
    std::vector<std::vector<MachineCommand>> m_batches;
};

} // namespace kestrune
