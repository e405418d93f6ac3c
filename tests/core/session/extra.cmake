target_link_libraries(${name} PRIVATE tresk_test_soap_server)
# This case runs a process named like the product, which every session on the machine sees.
set(serial_cases "Session.TheProductRunningQuestionRepeatsUntilCancel")
