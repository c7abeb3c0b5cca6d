-- Cluster-wide roles; neither can log in and no password is set here.
--   tavro_user           the application's rights, granted to the people who use it;
--   tavro_administrador  maintains who may use which company, the checking parameters,
--                        label layouts and their fields, numbering parameters, unit
--                        conversions, supplier codes and printer settings; granted to a
--                        site's administrators (a login may hold both).
do $$
begin
    if not exists (select 1 from pg_roles where rolname = 'tavro_user') then
        create role tavro_user nologin;
    end if;
    if not exists (select 1 from pg_roles where rolname = 'tavro_administrador') then
        create role tavro_administrador nologin;
    end if;
end
$$;
