// The operations' parameter lists, in order: the one place that the argument binding and
// the bodies share.  A body reads an argument by its parameter's name, e.g.
// `arguments[simulator_parameters.position("goal")]`; a name that is not in the list fails
// to compile.
#pragma once

#include <array>

#include "pyext/binding.hpp"

namespace brimlow {

inline constexpr pyext::Signature strategy_parameters("Brimlow_Strategy",
                                                      std::array{"casino", "table", "currency", "base_unit",
                                                                 "initial_balance", "goal", "max_loss", "number",
                                                                 "to_addr", "version", "liveStats"});
inline constexpr pyext::Signature simulator_parameters("Brimlow_Simulator",
                                                       std::array{"base_unit", "initial_balance", "goal", "max_loss"});
inline constexpr pyext::Signature percentage_parameters("Brimlow_Percentage",
                                                        std::array{"base_unit", "initial_balance", "goal", "max_loss",
                                                                   "username", "already_checked"});
inline constexpr pyext::Signature optimal_parameters("Brimlow_Optimal_Base_Unit",
                                                     std::array{"casino", "table", "currency", "initial_balance",
                                                                "goal", "max_loss", "username"});

}  // namespace brimlow
