(binds_profiles
  (profile
    (id 5)
    (name "a")
    (button_binds
      (bind (device_button 5) (action 3))
    )
    (analog_1d_binds
      (bind (device_axis 0) (axis_1d 2) (scale 0.5))
    )
    (analog_2d_binds
      (bind (device_stick 1) (axis_2d 1) (scale_x 2) (deadzone 0.2))
    )
  )
)
