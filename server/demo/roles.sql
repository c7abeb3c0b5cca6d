-- Demo logins: "demo" may release and check in companies 1 and 2; "demo2" may use
-- company 1 but has no checking parameters; "demo_gestor" is a site administrator
-- (rights, parameters, layouts), not a warehouse user. No passwords: the private
-- instance lets them in through its Unix socket only.
do $$
begin
    if not exists (select 1 from pg_roles where rolname = 'demo') then
        create role demo login in role tavro_user;
    end if;
    if not exists (select 1 from pg_roles where rolname = 'demo2') then
        create role demo2 login in role tavro_user;
    end if;
    if not exists (select 1 from pg_roles where rolname = 'demo_gestor') then
        create role demo_gestor login in role tavro_administrador;
    end if;
end
$$;
